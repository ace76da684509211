// The window's side of the flowchart: its pane beside the trees, the toggle
// that shows it, and one selection for both. Choosing a box selects its line
// in the tree, which fills the panel; a line selected in the tree is the box
// drawn selected. The chart itself is Class_FlowchartView.h.
#include "Form_Murmelo.h"

#include "Class_DlgDocument.h"
#include "Class_DocumentManager.h"
#include "Class_FlowchartView.h"
#include "Class_Settings.h"
#include "Class_Stream.h"
#include "Header_DocumentTexts.h"
#include "Header_Guarded.h"

#include "Class_Dialogs.h"

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Settings key under which the splitter's state is written on each move of the handle and read
// back when the pane is built.
const QString ChartSplitKey = QStringLiteral("Window/ChartSplitter");
const QString ExportFolderKind = QStringLiteral("export-chart");

// The toggle's picture: three boxes of a little chart, in the tree's inks.
QIcon FlowchartIcon()
{
  // The coordinates below are fixed pixels and do not scale with ImageSize: the lower right box
  // starts at 9,10 and its outline ends at 15,15, so the picture has to be at least 16 pixels each
  // way to show whole.
  QPixmap Picture(TImageList::ImageSize, TImageList::ImageSize);
  Picture.fill(Qt::transparent);
  QPainter Painter(&Picture);
  Painter.setPen(QColor(90, 90, 90));
  Painter.drawLine(8, 5, 8, 8);
  Painter.drawLine(3, 8, 12, 8);
  Painter.drawLine(3, 8, 3, 10);
  Painter.drawLine(12, 8, 12, 10);
  Painter.setPen(QColor(255, 0, 0));
  Painter.setBrush(QColor(255, 220, 220));
  Painter.drawRect(4, 0, 8, 5);
  Painter.setPen(QColor(0, 0, 255));
  Painter.setBrush(QColor(220, 220, 255));
  Painter.drawRect(0, 10, 6, 5);
  Painter.drawRect(9, 10, 6, 5);
  return QIcon(Picture);
}

// Case does not matter, so "Plan.PNG" counts as ending in ".png".
bool HasSuffix(const QString& FileName, const char* Suffix)
{
  return FileName.endsWith(QLatin1String(Suffix), Qt::CaseInsensitive);
}

} // namespace

// Runs once, after the top bar, the tabs panel and the document manager exist: it adds to tbTop,
// takes DlgTabs out of the layout of pnTabs and connects to signals of Documents().
void TfmMurmelo::CreateFlowchart()
{
  actFlowchart = new QAction(FlowchartIcon(), tr("Flowchart"), this);
  actFlowchart->setObjectName(QStringLiteral("actFlowchart"));
  actFlowchart->setCheckable(true);
  actFlowchart->setToolTip(tr("Show the flowchart beside the tree"));
  tbTop->addSeparator();
  tbtFlowchart = new QToolButton(tbTop);
  tbtFlowchart->setObjectName(QStringLiteral("tbtFlowchart"));
  tbtFlowchart->setAutoRaise(true);
  tbtFlowchart->setFocusPolicy(Qt::NoFocus);
  tbtFlowchart->setIconSize(tbTop->iconSize());
  // The button takes its icon, tool tip and checked state from the action and triggers it when
  // clicked, so only the action's toggled signal needs a handler.
  tbtFlowchart->setDefaultAction(actFlowchart);
  tbTop->addWidget(tbtFlowchart);

  // The chart's pane: its own small bar over the chart.
  pnFlowchart = new QWidget(pnTabs);
  pnFlowchart->setObjectName(QStringLiteral("pnFlowchart"));
  auto* PaneLayout = new QVBoxLayout(pnFlowchart);
  PaneLayout->setContentsMargins(0, 0, 0, 0);
  PaneLayout->setSpacing(0);
  auto* Bar = new QToolBar(pnFlowchart);
  Bar->setObjectName(QStringLiteral("tbFlowchart"));
  Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  gvFlowchart = new TFlowchartView(pnFlowchart);
  const auto TextButton = [Bar](const char* Name, const QString& Caption, const QString& Hint) {
    auto* Button = new QToolButton(Bar);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setText(Caption);
    Button->setToolTip(Hint);
    Button->setAutoRaise(true);
    Button->setFocusPolicy(Qt::NoFocus);
    Bar->addWidget(Button);
    return Button;
  };
  connect(TextButton("tbtChartFit", tr("Fit"), tr("The whole chart in sight (Ctrl+0)")), &QToolButton::clicked,
          this, Guarded([this] { gvFlowchart->FitAll(); }));
  connect(TextButton("tbtChartZoomIn", tr("+"), tr("Zoom in (Ctrl+wheel)")), &QToolButton::clicked, this,
          Guarded([this] { gvFlowchart->ZoomBy(1.25); }));
  // 0.8 is the reciprocal of 1.25, so the two factors cancel out: 1.25 * 0.8 = 1.
  connect(TextButton("tbtChartZoomOut", tr("-"), tr("Zoom out (Ctrl+wheel)")), &QToolButton::clicked, this,
          Guarded([this] { gvFlowchart->ZoomBy(0.8); }));
  tbtExportChart = TextButton("tbtExportChart", tr("Export..."), tr("Save the chart as an SVG or PNG picture"));
  connect(tbtExportChart, &QToolButton::clicked, this, Guarded(this, &TfmMurmelo::ExportFlowchart));
  PaneLayout->addWidget(Bar);
  PaneLayout->addWidget(gvFlowchart, 1);

  // The trees and the chart share the room beside the left bar.
  ChartSplit = new QSplitter(Qt::Horizontal, pnTabs);
  ChartSplit->setObjectName(QStringLiteral("ChartSplit"));
  ChartSplit->setChildrenCollapsible(false);
  // replaceWidget hands back the layout item that held DlgTabs, and the caller owns it. The delete
  // frees that item only; DlgTabs itself lives on and moves into the splitter on the next line.
  delete pnTabs->layout()->replaceWidget(DlgTabs, ChartSplit);
  ChartSplit->addWidget(DlgTabs);
  ChartSplit->addWidget(pnFlowchart);
  ChartSplit->setStretchFactor(0, 1);
  ChartSplit->setStretchFactor(1, 2);
  // On a first run nothing is kept and the stretch factors alone share out the width.
  if (const QByteArray Sizes = TSettings::Value(ChartSplitKey).toByteArray(); !Sizes.isEmpty())
    ChartSplit->restoreState(Sizes);
  connect(ChartSplit, &QSplitter::splitterMoved, this,
          Guarded([this] { TSettings::SetValue(ChartSplitKey, ChartSplit->saveState()); }));

  // The kept state is applied before toggled is connected, so starting up does not write the
  // setting back. That is also why the pane's visibility has to be set by hand here.
  const bool Shown = TSettings::FlowchartShown();
  actFlowchart->setChecked(Shown);
  pnFlowchart->setVisible(Shown);
  connect(actFlowchart, &QAction::toggled, this, Guarded([this](bool On) {
            pnFlowchart->setVisible(On);
            TSettings::KeepFlowchartShown(On);
            if (On) {
              gvFlowchart->SetCurrentNode(CurNode());
              gvFlowchart->FitAll();
            }
          }));

  // One selection: a box chosen is the tree's line, and the tree's line is
  // the box shown.
  connect(gvFlowchart, &TFlowchartView::NodeChosen, this,
          Guarded([this](TDlgTreeNode* Node) { SelectTreeNode(Node); }));
  // SetupDocumentTree must be connected to the same signal earlier, as slots run in the order of
  // connection: it makes the view and gives it its model. Without a model the view has no
  // selection model to connect to.
  connect(Documents(), &TDocumentManager::DocumentCreated, this, Guarded([this](TDlgDocument& Rec) {
            QTreeView* View = Rec.TreeView;
            connect(View->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    Guarded([this, View, &Rec](const QModelIndex& Current) {
                      // A tree behind the current one can change its row too; that must not move
                      // the selection in a chart showing another document. FollowChartDocument
                      // catches up when its tab comes to the front.
                      if (View == CurrentView())
                        gvFlowchart->SetCurrentNode(Rec.Model->NodeAt(Current));
                    }));
          }));
  // The chart lets go of the model before the document is gone. The test is on the model shown, so
  // closing some other document leaves the chart alone.
  connect(Documents(), &TDocumentManager::DocumentClosing, this, Guarded([this](TDlgDocument& Rec) {
            if (gvFlowchart->Model() == Rec.Model.get())
              gvFlowchart->SetDocument(nullptr, nullptr);
          }));
}

void TfmMurmelo::FollowChartDocument()
{
  TDlgRec* Rec = DocumentAt(-1);
  TDlgTreeModel* Model = Rec ? Rec->Model.get() : nullptr;
  // Also true when no document is open and the chart is already empty. A tab change that stays on
  // the same document therefore does not set the chart up again.
  if (gvFlowchart->Model() == Model)
    return;
  gvFlowchart->SetDocument(Model, Rec ? Rec->TreeView : nullptr);
  if (Rec)
    gvFlowchart->SetCurrentNode(Rec->Model->NodeAt(Rec->TreeView->currentIndex()));
}

void TfmMurmelo::ExportFlowchart()
{
  if (!gvFlowchart->Model())
    return;
  QString FileName = Dialogs().SaveFileName(this, tr("Export Flowchart"), TSettings::LastFolder(ExportFolderKind),
                                            tr("SVG picture (*.svg);;PNG picture (*.png)"));
  if (FileName.isEmpty())
    return;
  // The name alone decides the format, not the filter picked in the dialog: "plan" becomes
  // "plan.svg", and "plan.v2" becomes "plan.v2.svg".
  const bool Png = HasSuffix(FileName, ".png");
  if (!Png && !HasSuffix(FileName, ".svg"))
    FileName += QStringLiteral(".svg");
  TSettings::KeepFolderOf(ExportFolderKind, FileName);

  TWaitCursor Wait;
  QByteArray Bytes;
  if (Png) {
    // The picture is encoded into memory first, so a chart that cannot be rendered or encoded
    // returns here before any file is touched.
    const QImage Image = gvFlowchart->Render();
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    if (Image.isNull() || !Image.save(&Buffer, "PNG")) {
      ShowError(this, DocumentTexts::ChartTooBig());
      return;
    }
  } else {
    Bytes = QByteArray::fromStdString(gvFlowchart->Svg());
  }
  TSaveError Error;
  if (!SaveFileSafely(QFile::encodeName(FileName).toStdString(), reinterpret_cast<const uint8_t*>(Bytes.constData()),
                      static_cast<size_t>(Bytes.size()), &Error))
    ShowError(this, DocumentTexts::ChartExportError(FileName, Error));
}
