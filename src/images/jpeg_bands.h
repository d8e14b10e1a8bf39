// A large baseline JPEG decoded in horizontal bands on several threads at once. A JPEG's data has to be read
// from its start to reach any row, but the decoder can pass over rows without working out their pixels, which
// is most of a decode's work: each band's thread passes over the rows above its band and decodes only its own.
// A 6-megapixel photo enlarged on screen is then ready in a fraction of the time one thread takes.
#pragma once

#include <QImage>
#include <QImageIOHandler>

#include <functional>
#include <optional>

class QIODevice;

// The picture of the device (from its current position, which is restored) when it is a baseline
// (sequential) colour JPEG of at least kJpegBandMinimumRows decoded rows: in Format_RGB32, tagged with its
// embedded colour profile, its longer side at most `maximumPixelSize` pixels when that is positive (the decoder
// scales by eighths, the rest is smooth scaling), upright by what `orientation` answers (asked once the device
// is back where it stood, as it may read the device), its memory first taken from the
// budget every decode shares (decode_budget.h). The same pixels as one decode from top to bottom. A file of
// more than `maximumPixelCount` pixels, or one broken on the way, gives a null image. Nothing for any other
// data (grey, CMYK, progressive, small): the caller's reader decodes it. With a `sizeSlack` above 1, a
// picture the decoder's eighths make no more than that many times the size asked for, in each side, is kept at
// the eighths' size rather than shrunk to it (for a caller that resamples the picture anyway).
std::optional<QImage> decodeJpegInBands(QIODevice* device, int maximumPixelSize, qint64 maximumPixelCount,
                                        const std::function<QImageIOHandler::Transformations()>& orientation,
                                        double sizeSlack = 1.0);

// The decoded height below which a JPEG is decoded by one thread (bands would cost more than they save).
constexpr int kJpegBandMinimumRows = 768;

// How many bands a decode of `rows` rows is cut into, at most `threads`. A decode takes no more bands than
// there are cores free of the output threads' work (output_threads.h), the calling thread's own included.
int jpegBandCount(int rows, int threads);

// The bands decodeJpegInBands has decoded in this process so far, every decode's together.
qint64 jpegBandsDecoded();
