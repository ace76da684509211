/*
 * Turns SVG resources into icons. Every picture goes through RenderSvgIcon, which makes the
 * resources available, then draws the file once for each size asked for; TImageList does this for
 * all its images up front and afterwards only hands out copies by index.
 */
#include "Class_ImageList.h"

#include <QPainter>
#include <QSvgRenderer>

// The resources live in this static library; referencing their initialiser
// here keeps the linker from dropping them.
static void InitEditorResources()
{
  Q_INIT_RESOURCE(murmelo);
}

QIcon RenderSvgIcon(const QString& Path, std::initializer_list<int> Sizes)
{
  InitEditorResources();
  QSvgRenderer Renderer(Path);
  QIcon Result;
  // A path that cannot be read as SVG yields an empty icon, not an error.
  if (!Renderer.isValid())
    return Result;
  for (int Size : Sizes) {
    QPixmap Picture(Size, Size);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Renderer.render(&Painter, QRectF(0, 0, Size, Size));
    // The painter has to let go of the pixmap before the icon takes it.
    Painter.end();
    Result.addPixmap(Picture);
  }
  return Result;
}

TImageList::TImageList()
{
  FIcons.reserve(ImageCount);
  // The index is padded to two digits, so 7 loads :/icons/07.svg. A picture that fails to load
  // still takes its place, which keeps later indices right.
  for (int Index = 0; Index < ImageCount; ++Index)
    FIcons.push_back(RenderSvgIcon(QStringLiteral(":/icons/%1.svg").arg(Index, 2, 10, QLatin1Char('0')),
                                   {ImageSize, 2 * ImageSize}));
}

QIcon TImageList::Icon(int Index) const
{
  if (Index < 0 || Index >= Count())
    return QIcon();
  return FIcons[Index];
}

QPixmap TImageList::Pixmap(int Index) const
{
  if (Index < 0 || Index >= Count())
    return QPixmap();
  return FIcons[Index].pixmap(QSize(ImageSize, ImageSize), 1.0);
}

QIcon MurmeloIcon()
{
  return RenderSvgIcon(QStringLiteral(":/icons/murmelo.svg"), {16, 22, 24, 32, 48, 64, 128, 256});
}

QIcon TokenIcon()
{
  return RenderSvgIcon(QStringLiteral(":/icons/token.svg"), {16, 32});
}
