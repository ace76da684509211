// The guard at every place where Qt calls the editor's code: slots and lambdas
// connected to signals, event handler overrides, item drawing. An exception
// that leaves our code there unwinds through Qt's own frames, which were not
// built to be unwound: a painter stays active, events and guards leak, and
// Qt's state is left half changed. So every such place catches at its own
// edge and hands the exception to the crash reporter, which shows it and lets
// the user go on working. The application's notify stays the last resort for
// anything that slipped past a guard.
//
// How to use it:
//
//   // A slot: Guarded wraps a member function or any callable; the result goes
//   // straight into connect() and takes as many of the signal's arguments as
//   // the wrapped function does.
//   connect(actSave, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actSaveExecute));
//   connect(Tree, &QTreeWidget::itemExpanded, this, Guarded([this](QTreeWidgetItem* Item) { ... }));
//
//   // An event handler override: the body runs in RunGuarded; a handler with
//   // a result names what Qt gets when the body failed.
//   void keyPressEvent(QKeyEvent* Event) override { RunGuarded([&] { ... }); }
//   bool eventFilter(QObject* Watched, QEvent* Event) override
//   {
//     return RunGuarded(false, [&] { ... return QObject::eventFilter(Watched, Event); });
//   }
//
//   // Drawing and what a view asks while it draws (paintEvent, a delegate's
//   // paint and sizeHint, a model's data): RunGuardedDrawing. No window may
//   // open while a widget paints, so the report waits until control is back
//   // in the event loop; a fault that repeats on every paint is reported once
//   // per turn of the loop. Waiting is safe anywhere, so it is the choice
//   // wherever it is unclear what Qt is in the middle of.
//   void paintEvent(QPaintEvent*) override { RunGuardedDrawing([&] { QPainter Painter(this); ... }); }
//   QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
//   {
//     return RunGuardedDrawing(QSize(), [&] { ... });
//   }
#pragma once

#include <concepts>
#include <functional>
#include <utility>

// When the report of a caught exception is shown.
enum class TReportTime {
  Now,  // at once, from inside the handler (a slot, an ordinary event)
  Later // once control is back in the event loop (drawing)
};

// Hands the exception being handled to the crash reporter (call it from a
// catch block). Without the editor's application object the report goes to
// stderr. Never throws.
void ReportGuardedException(TReportTime Time) noexcept;

// A callable for connect() that runs Function with the signal's arguments and
// reports whatever it throws.
template <typename TFunction> auto Guarded(TFunction Function)
{
  return [Function = std::move(Function)]<typename... TArgs>(
      TArgs && ... Args) mutable noexcept requires std::invocable<TFunction&, TArgs...>
  {
    try {
      std::invoke(Function, std::forward<TArgs>(Args)...);
    } catch (...) {
      ReportGuardedException(TReportTime::Now);
    }
  };
}

// The same for a member function of Object.
template <typename TObject, typename TMethod> auto Guarded(TObject* Object, TMethod Method)
{
  return Guarded([ Object, Method ]<typename... TArgs>(
      TArgs && ... Args) requires std::invocable<TMethod&, TObject*, TArgs...> {
    std::invoke(Method, Object, std::forward<TArgs>(Args)...);
  });
}

namespace GuardDetail {

template <typename TResult, typename TBody>
TResult Run(TReportTime Time, TResult Fallback, TBody&& Body) noexcept
{
  try {
    return std::forward<TBody>(Body)();
  } catch (...) {
    ReportGuardedException(Time);
    return Fallback;
  }
}

template <typename TBody> void Run(TReportTime Time, TBody&& Body) noexcept
{
  try {
    std::forward<TBody>(Body)();
  } catch (...) {
    ReportGuardedException(Time);
  }
}

} // namespace GuardDetail

// Runs the body of a handler that Qt calls and reports whatever it throws.
template <typename TBody> void RunGuarded(TBody&& Body) noexcept
{
  GuardDetail::Run(TReportTime::Now, std::forward<TBody>(Body));
}

// The same for a handler with a result: Body's result, or Fallback when it threw.
template <typename TResult, typename TBody> TResult RunGuarded(TResult Fallback, TBody&& Body) noexcept
{
  return GuardDetail::Run(TReportTime::Now, std::move(Fallback), std::forward<TBody>(Body));
}

// The two for drawing: the report waits for the event loop.
template <typename TBody> void RunGuardedDrawing(TBody&& Body) noexcept
{
  GuardDetail::Run(TReportTime::Later, std::forward<TBody>(Body));
}

template <typename TResult, typename TBody> TResult RunGuardedDrawing(TResult Fallback, TBody&& Body) noexcept
{
  return GuardDetail::Run(TReportTime::Later, std::move(Fallback), std::forward<TBody>(Body));
}
