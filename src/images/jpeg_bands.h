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

// How a decode picks the size of its picture.
enum class JpegDecodeSizing {
    // Exactly the size asked for: the decoder scales to the fewest eighths that cover it, and the rest is
    // smooth scaling. For pictures that are kept (the screen's, thumbnails), whose memory matters most.
    Exact,
    // For a caller that resamples the picture into its place anyway (a page being output): the decoder scales
    // to whichever of its sizes that cover the size asked for costs least to decode,
    // and a picture that then is less than kOutputDecodeSlack times the size asked for, in each side, keeps
    // the decoder's size rather than being shrunk in a pass of its own. Always decoded here (in one band when
    // the picture is small), so that every decode of one file for output has the same size and pixels.
    Output,
};

// The picture of the device (from its current position, which is restored) when it is a baseline
// (sequential) colour JPEG of at least kJpegBandMinimumRows decoded rows (of any size for output): in
// Format_RGB32, tagged with its embedded colour profile, its longer side at most `maximumPixelSize` pixels
// when that is positive (but see JpegDecodeSizing), upright by what `orientation` answers (asked once the
// device is back where it stood, as it may read the device), its memory first taken from the budget every
// decode shares (decode_budget.h): what the decode holds at its peak. The same pixels as one decode from top
// to bottom. A file of more than `maximumPixelCount` pixels, or one broken on the way, gives a null image.
// Nothing for any other data (grey, CMYK, progressive, small for an exact size): the caller's reader
// decodes it. The caller has checked the data first (kx::fitsDecoderLimits, platform/gfx/decoder_guards.h).
std::optional<QImage> decodeJpegInBands(QIODevice* device, int maximumPixelSize, qint64 maximumPixelCount,
                                        const std::function<QImageIOHandler::Transformations()>& orientation,
                                        JpegDecodeSizing sizing = JpegDecodeSizing::Exact);

// The decoded height below which a JPEG is decoded by one thread (bands would cost more than they save).
constexpr int kJpegBandMinimumRows = 768;

// How many bands a decode of `rows` rows is cut into, at most `threads`. A decode takes no more bands than
// there are cores free of the output threads' work (output_threads.h), the calling thread's own included.
int jpegBandCount(int rows, int threads);

// The bands decodeJpegInBands has decoded in this process so far, every decode's together.
qint64 jpegBandsDecoded();
