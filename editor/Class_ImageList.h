// The editor's pictures: the image list every tool bar, the popup menu and
// every conversation tree draw from, and the window icon. The pictures are
// SVG files compiled into the program as Qt resources.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QVector>

// A fixed list of 16 by 16 images addressed by index, as the tool bars and
// trees use them. Holds one icon per image, rendered at the sizes a screen
// with a higher pixel ratio asks for as well.
class TImageList
{
public:
  static constexpr int ImageSize = 16;
  static constexpr int ImageCount = 28;

  TImageList();

  int Count() const { return static_cast<int>(FIcons.size()); }
  // The icon at Index; an empty icon for -1 or any index outside the list.
  QIcon Icon(int Index) const;
  // The 16 by 16 picture at Index; a null pixmap outside the list.
  QPixmap Pixmap(int Index) const;

private:
  QVector<QIcon> FIcons;
};

// Renders the SVG resource Path into an icon at the given edge lengths.
QIcon RenderSvgIcon(const QString& Path, std::initializer_list<int> Sizes);
// The program's own icon (window icon and desktop entry).
QIcon MurmeloIcon();
// The picture of the token button of the editing panel.
QIcon TokenIcon();
