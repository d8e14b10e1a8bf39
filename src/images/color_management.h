// Colour management of the images the program reads where Qt's readers cannot do it. Qt converts only RGB
// and grey images through their embedded colour profiles; a CMYK JPEG it turns into RGB with the plain
// formula (each of red, green and blue is its ink's complement times the black's), which ignores the profile
// and leaves the picture visibly oversaturated. Such a file is decoded here and converted through its own
// profile into sRGB with Little CMS.
#pragma once

#include <QImage>
#include <QImageIOHandler>

#include <optional>

class QImageReader;

// The picture of the reader's device when it is a CMYK (or YCCK) JPEG that embeds a CMYK colour profile:
// converted through that profile into sRGB (perceptual intent; the inks stored inverted, as Adobe's programs
// write them and Qt reads them), upright by its EXIF orientation, in Format_RGB32, its longer side at most
// `maximumPixelSize` pixels when that is positive (the decoder scales by eighths, the rest is smooth
// scaling), its memory first taken from the budget every decode shares (decode_budget.h). A file of more than
// `maximumPixelCount` pixels, or one broken on the way, gives a null image.
// Nothing when the device holds anything else, a CMYK JPEG without a usable profile included: the reader
// then reads it as it would have, from where the device stood. The caller has checked the data first
// (kx::fitsDecoderLimits, platform/gfx/decoder_guards.h).
std::optional<QImage> decodeProfiledCmykJpeg(QImageReader& reader, int maximumPixelSize, qint64 maximumPixelCount);

// The file's EXIF orientation applied to its decoded picture, as Qt's reader applies it: mirrored and flipped
// first, then turned.
QImage uprightImage(QImage image, QImageIOHandler::Transformations orientation);
