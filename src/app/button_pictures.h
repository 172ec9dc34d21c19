#pragma once

#include <QIcon>
#include <QImage>

namespace qf::app {

// Button pictures are strips of two 16 x 16 images: the left one shown while the
// button is enabled, the right one while it is disabled. The strip's bottom-left
// pixel gives the transparent colour.
QIcon TwoStateIcon(const QImage& strip);

QImage ConnectPicture();      // a plug
QImage ExportPicture();       // an arrow into a tray
QImage DisconnectPicture();   // a red cross
QImage FolderActionsPicture();  // a green plus
// Single 16 x 16 pictures of the folder actions, transparent where the
// bottom-left pixel's colour is.
QImage ExportDirPicture();    // a folder
QImage PatternPicture();      // a page of text
QImage SkipDatePicture();     // a calendar
QImage ShowByIndexPicture();  // an envelope
// A single 16 x 16 picture of two overlapping pages, transparent where the
// bottom-left pixel's colour is.
QImage TwoPagesPicture();
// Applies the bottom-left-pixel transparency to a single picture.
QPixmap TransparentPixmap(const QImage& picture);

}  // namespace qf::app
