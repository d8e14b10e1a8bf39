// GIF files written with giflib: the picture reduced to a palette of at most 256 colours chosen from its own
// colours by libimagequant (a quantizer that weighs colours as the eye sees them), each pixel given the
// nearest of them.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>

// The image as the bytes of a GIF file (its alpha ignored: pages are opaque). An empty array when it cannot
// be written (*error says why): a null image, one wider or taller than a GIF can hold, or a palette that
// could not be chosen (with the step that failed and libimagequant's own reason).
QByteArray encodeGif(const QImage& image, QString* error = nullptr);

// The allocation call of the palette reducer (memory it takes goes back with free()); tests replace it to
// play a machine out of memory. Null restores malloc. Affects encodings that start afterwards.
using GifQuantizerMalloc = void* (*)(std::size_t size);
void setGifQuantizerMalloc(GifQuantizerMalloc allocate);
