#include "platform/gfx/filters.h"

#include "platform/gfx/filter_kernels.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace kx {


struct Filter::Definition {
    QString name;
    std::vector<std::pair<QString, Value>> defaults;  // input keys in order, with their default values
    FilterImage (*run)(const Filter& filter, const FilterImage& input);
    PropertyTable properties;
    // True when the filter's current inputs leave every pixel as it is; such a filter is not run. Null for
    // a filter that always changes something.
    bool (*changesNothing)(const Filter& filter) = nullptr;
};

namespace {

constexpr double kMaximumBlurRadius = 500;

// The input image as 8-bit RGBA premultiplied pixels.
QImage rgbaPixels(const FilterImage& input) {
    const QImage& q = input.image.qimage();
    return q.format() == QImage::Format_RGBA8888_Premultiplied
               ? q
               : q.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

FilterImage sameplace(const FilterImage& input, const QImage& pixels) {
    if (pixels.isNull())
        return {};
    return FilterImage(Image(pixels), input.origin);
}

// 0..1, with NaN going to 0, and the nearest byte of such a value: the rounding every colour filter uses.
inline float unitInterval(float v) {
    if (!(v > 0.f))
        return 0.f;
    return v < 1.f ? v : 1.f;
}
inline std::uint8_t unitToByte(float v) { return std::uint8_t(unitInterval(v) * 255.f + 0.5f); }

// The image with `curve` applied to each un-premultiplied colour component, the result clamped to 0..1 and
// premultiplied again; alpha is kept. An opaque pixel's component can take only 256 values, so opaque pixels
// go through a table of the curve's 256 results, which holds exactly the bytes the direct computation gives;
// translucent pixels are computed directly from their un-premultiplied values.
QImage mapThroughCurve(const FilterImage& input, const std::function<float(float)>& curve) {
    const QImage source = rgbaPixels(input);
    std::array<std::uint8_t, 256> table{};
    for (std::size_t v = 0; v < table.size(); ++v)
        table[v] = unitToByte(curve(float(v) / 255.f));
    QImage result(source.size(), QImage::Format_RGBA8888_Premultiplied);
    if (result.isNull())
        return result;
    const int width = source.width(), height = source.height();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source.constScanLine(y);
        std::uint8_t* out = result.scanLine(y);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const std::uint8_t alpha = in[3];
            if (alpha == 255) {
                out[0] = table[in[0]];
                out[1] = table[in[1]];
                out[2] = table[in[2]];
                out[3] = 255;
                continue;
            }
            if (alpha == 0) {
                std::fill_n(out, 4, std::uint8_t(0));
                continue;
            }
            const float a = alpha;
            const float scale = a / 255.f;
            for (int c = 0; c < 3; ++c)
                out[c] = unitToByte(unitInterval(curve(in[c] / a)) * scale);
            out[3] = alpha;
        }
    }
    return result;
}

// An affine map of the colour components: out[i] = m[i][0] r + m[i][1] g + m[i][2] b + m[i][3].
using ColourAffine = std::array<std::array<float, 4>, 3>;

// The image with `map` applied to each un-premultiplied colour, the result clamped to 0..1 and premultiplied
// again; alpha is kept. Opaque pixels are computed straight from their bytes; translucent ones from their
// un-premultiplied values.
QImage mapThroughAffine(const FilterImage& input, const ColourAffine& map) {
    const QImage source = rgbaPixels(input);
    QImage result(source.size(), QImage::Format_RGBA8888_Premultiplied);
    if (result.isNull())
        return result;
    // Opaque pixels map bytes to bytes: the weights in byte units (a result of 255 is 1), no division a pixel.
    bool finite = true;
    for (const auto& row : map)
        for (float w : row)
            finite = finite && std::isfinite(w);
    ColourAffine perByte = map;
    for (auto& row : perByte)
        row[3] = row[3] * 255.f + 0.5f;  // the bias, and the half that rounds to the nearest byte
    const int width = source.width(), height = source.height();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source.constScanLine(y);
        std::uint8_t* out = result.scanLine(y);
        // A row of opaque pixels (as photos are) takes a loop without branches, which the compiler vectorises.
        bool opaqueRow = finite;
        for (int x = 0; x < width && opaqueRow; ++x)
            opaqueRow = in[4 * x + 3] == 255;
        if (opaqueRow) {
            for (int x = 0; x < width; ++x) {
                const float r = in[4 * x], g = in[4 * x + 1], b = in[4 * x + 2];
                for (std::size_t c = 0; c < 3; ++c) {
                    const auto& w = perByte[c];
                    const float v = w[0] * r + w[1] * g + w[2] * b + w[3];
                    out[4 * x + int(c)] = std::uint8_t(std::clamp(v, 0.f, 255.5f));
                }
                out[4 * x + 3] = 255;
            }
            continue;
        }
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const std::uint8_t alpha = in[3];
            if (alpha == 0) {
                std::fill_n(out, 4, std::uint8_t(0));
                continue;
            }
            const float a = alpha;
            const float scale = a / 255.f;
            const float r = in[0] / a, g = in[1] / a, b = in[2] / a;
            for (std::size_t c = 0; c < 3; ++c) {
                const auto& w = map[c];
                out[c] = unitToByte(unitInterval(w[0] * r + w[1] * g + w[2] * b + w[3]) * scale);
            }
            out[3] = alpha;
        }
    }
    return result;
}

// Component i of a vector input; missing components read as 0.
float vectorComponent(const Filter& f, const QString& key, size_t i) {
    const ValueArray& a = f.inputValues().at(key).toArray();
    if (i >= a.size())
        return 0.f;
    const double v = a[i].toDouble();
    return std::isfinite(v) ? float(v) : 0.f;
}

FilterImage runColorMatrix(const Filter& f, const FilterImage& input) {
    filterkernels::ColorMatrix m{};
    const QString rows[4] = {QStringLiteral("inputRVector"), QStringLiteral("inputGVector"),
                             QStringLiteral("inputBVector"), QStringLiteral("inputAVector")};
    for (size_t row = 0; row < 4; ++row) {
        for (size_t column = 0; column < 4; ++column)
            m[row][column] = vectorComponent(f, rows[row], column);
        m[row][4] = vectorComponent(f, QStringLiteral("inputBiasVector"), row);
    }
    // A matrix that keeps alpha and reads no alpha maps the colours alone.
    const bool coloursOnly = m[0][3] == 0.f && m[1][3] == 0.f && m[2][3] == 0.f && m[3][0] == 0.f &&
                             m[3][1] == 0.f && m[3][2] == 0.f && m[3][3] == 1.f && m[3][4] == 0.f;
    if (coloursOnly) {
        ColourAffine map{};
        for (size_t row = 0; row < 3; ++row)
            map[row] = {m[row][0], m[row][1], m[row][2], m[row][4]};
        return sameplace(input, mapThroughAffine(input, map));
    }
    return sameplace(input, filterkernels::colorMatrix(rgbaPixels(input), m));
}

bool colorMatrixChangesNothing(const Filter& f) {
    const QString keys[5] = {QStringLiteral("inputRVector"), QStringLiteral("inputGVector"),
                             QStringLiteral("inputBVector"), QStringLiteral("inputAVector"),
                             QStringLiteral("inputBiasVector")};
    for (size_t row = 0; row < 5; ++row)
        for (size_t column = 0; column < 4; ++column)
            if (vectorComponent(f, keys[row], column) != (row == column ? 1.f : 0.f))
                return false;
    return true;
}

inline float srgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
inline float linearToSrgb(float c) {
    if (!(c > 0.0031308f))
        return std::max(0.f, c * 12.92f);
    return 1.055f * std::pow(c, 1.f / 2.4f) - 0.055f;
}

float exposureGain(const Filter& f) { return float(std::exp2(f.numberForKey(QStringLiteral("inputEV")))); }

FilterImage runExposure(const Filter& f, const FilterImage& input) {
    const float gain = exposureGain(f);
    return sameplace(input, mapThroughCurve(input, [gain](float c) { return linearToSrgb(srgbToLinear(c) * gain); }));
}

bool exposureChangesNothing(const Filter& f) { return exposureGain(f) == 1.f; }

struct ColorControlsInputs {
    float saturation, brightness, contrast;
};

ColorControlsInputs colorControlsInputs(const Filter& f) {
    return {float(f.numberForKey(QStringLiteral("inputSaturation"))),
            float(f.numberForKey(QStringLiteral("inputBrightness"))),
            float(f.numberForKey(QStringLiteral("inputContrast")))};
}

FilterImage runColorControls(const Filter& f, const FilterImage& input) {
    const ColorControlsInputs in = colorControlsInputs(f);
    const float saturation = in.saturation, brightness = in.brightness, contrast = in.contrast;
    // Without a change of saturation each component depends on itself alone.
    if (saturation == 1.f)
        return sameplace(input,
                         mapThroughCurve(input, [=](float c) { return (c + brightness - 0.5f) * contrast + 0.5f; }));
    // c' = contrast (c + brightness - 0.5) + 0.5 = k c + t, then c'' = s c' + (1 - s) L with L the luma of c':
    // one affine map.
    const float weights[3] = {0.2125f, 0.7154f, 0.0721f};
    const float t = contrast * (brightness - 0.5f) + 0.5f;
    const float weightSum = weights[0] + weights[1] + weights[2];
    ColourAffine map{};
    for (size_t row = 0; row < 3; ++row) {
        for (size_t column = 0; column < 3; ++column) {
            const float own = row == column ? saturation * contrast : 0.f;
            map[row][column] = (1.f - saturation) * contrast * weights[column] + own;
        }
        map[row][3] = saturation * t + (1.f - saturation) * t * weightSum;
    }
    return sameplace(input, mapThroughAffine(input, map));
}

bool colorControlsChangesNothing(const Filter& f) {
    const ColorControlsInputs in = colorControlsInputs(f);
    return in.saturation == 1.f && in.brightness == 0.f && in.contrast == 1.f;
}

bool hueChangesNothing(const Filter& f) {
    const double angle = f.numberForKey(QStringLiteral("inputAngle"));
    return float(std::cos(angle)) == 1.f && float(std::sin(angle)) == 0.f;
}

FilterImage runHue(const Filter& f, const FilterImage& input) {
    const double angle = f.numberForKey(QStringLiteral("inputAngle"));
    const float cs = float(std::cos(angle)), sn = float(std::sin(angle));
    // Rotation about the unit grey axis k: R = cos I + sin [k]x + (1 - cos) k k^T.
    const float diagonal = cs + (1.f - cs) / 3.f;
    const float offA = (1.f - cs) / 3.f - sn / std::sqrt(3.f);
    const float offB = (1.f - cs) / 3.f + sn / std::sqrt(3.f);
    const ColourAffine map{{{diagonal, offA, offB, 0.f}, {offB, diagonal, offA, 0.f}, {offA, offB, diagonal, 0.f}}};
    return sameplace(input, mapThroughAffine(input, map));
}

FilterImage runGamma(const Filter& f, const FilterImage& input) {
    const float power = float(f.numberForKey(QStringLiteral("inputPower")));
    return sameplace(input, mapThroughCurve(input, [power](float c) { return std::pow(c, power); }));
}

bool gammaChangesNothing(const Filter& f) { return float(f.numberForKey(QStringLiteral("inputPower"))) == 1.f; }

bool sepiaChangesNothing(const Filter& f) { return float(f.numberForKey(QStringLiteral("inputIntensity"))) == 0.f; }

FilterImage runSepia(const Filter& f, const FilterImage& input) {
    const float intensity = float(f.numberForKey(QStringLiteral("inputIntensity")));
    // c + (S - c) i = (1 - i) c + i S.
    const float sepia[3][3] = {{0.393f, 0.769f, 0.189f}, {0.349f, 0.686f, 0.168f}, {0.272f, 0.534f, 0.131f}};
    ColourAffine map{};
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 3; ++column)
            map[row][column] = intensity * sepia[row][column] + (row == column ? 1.f - intensity : 0.f);
    return sameplace(input, mapThroughAffine(input, map));
}

float posterizeSteps(const Filter& f) {
    return float(std::max(f.numberForKey(QStringLiteral("inputLevels")), 2.0) - 1.0);
}

FilterImage runPosterize(const Filter& f, const FilterImage& input) {
    const float steps = posterizeSteps(f);
    return sameplace(input, mapThroughCurve(input, [steps](float c) { return std::round(c * steps) / steps; }));
}

// With 256 levels or more every value an 8-bit component can hold is one of the levels (or rounds back to
// itself), so nothing changes.
bool posterizeChangesNothing(const Filter& f) { return posterizeSteps(f) >= 255.f; }

double blurRadius(const Filter& f) {
    return std::clamp(f.numberForKey(QStringLiteral("inputRadius")), 0.0, kMaximumBlurRadius);
}

bool bloomChangesNothing(const Filter& f) { return float(f.numberForKey(QStringLiteral("inputIntensity"))) == 0.f; }

FilterImage runBloom(const Filter& f, const FilterImage& input) {
    const QImage source = rgbaPixels(input);
    const double sigma = blurRadius(f);
    // The blur is larger than the image by the spread on every side; each pixel pairs with the blur under it.
    const QImage blurred = filterkernels::gaussianBlur(source, sigma);
    if (blurred.isNull())
        return {};
    const float intensity = float(f.numberForKey(QStringLiteral("inputIntensity")));
    return sameplace(input,
                     filterkernels::screenGlow(source, blurred, filterkernels::gaussianSpread(sigma), intensity));
}

FilterImage runBoxBlur(const Filter& f, const FilterImage& input) {
    const int r = int(std::lround(blurRadius(f)));
    const QImage blurred = filterkernels::boxBlur(rgbaPixels(input), r);
    if (blurred.isNull())
        return {};
    return FilterImage(Image(blurred), input.origin - Point(r, r));
}

FilterImage runGaussianBlur(const Filter& f, const FilterImage& input) {
    const double sigma = blurRadius(f);
    const int spread = filterkernels::gaussianSpread(sigma);
    const QImage blurred = filterkernels::gaussianBlur(rgbaPixels(input), sigma);
    if (blurred.isNull())
        return {};
    return FilterImage(Image(blurred), input.origin - Point(spread, spread));
}

Value vector4(double x, double y, double z, double w) { return ValueArray{Value(x), Value(y), Value(z), Value(w)}; }

std::vector<Filter::Definition>& definitions() {
    static std::vector<Filter::Definition> table = [] {
        using D = Filter::Definition;
        std::vector<D> t;
        t.push_back(D{"CIColorMatrix",
                      {{"inputRVector", vector4(1, 0, 0, 0)},
                       {"inputGVector", vector4(0, 1, 0, 0)},
                       {"inputBVector", vector4(0, 0, 1, 0)},
                       {"inputAVector", vector4(0, 0, 0, 1)},
                       {"inputBiasVector", vector4(0, 0, 0, 0)}},
                      runColorMatrix, PropertyTable(), colorMatrixChangesNothing});
        t.push_back(D{"CIExposureAdjust", {{"inputEV", Value(0.5)}}, runExposure, PropertyTable(), exposureChangesNothing});
        t.push_back(D{"CIColorControls",
                      {{"inputSaturation", Value(1.0)}, {"inputBrightness", Value(0.0)}, {"inputContrast", Value(1.0)}},
                      runColorControls, PropertyTable(), colorControlsChangesNothing});
        t.push_back(D{"CIHueAdjust", {{"inputAngle", Value(0.0)}}, runHue, PropertyTable(), hueChangesNothing});
        t.push_back(D{"CIGammaAdjust", {{"inputPower", Value(0.75)}}, runGamma, PropertyTable(), gammaChangesNothing});
        t.push_back(D{"CISepiaTone", {{"inputIntensity", Value(1.0)}}, runSepia, PropertyTable(), sepiaChangesNothing});
        t.push_back(D{"CIColorPosterize", {{"inputLevels", Value(6.0)}}, runPosterize, PropertyTable(), posterizeChangesNothing});
        t.push_back(D{"CIBloom", {{"inputRadius", Value(10.0)}, {"inputIntensity", Value(0.5)}}, runBloom,
                      PropertyTable(), bloomChangesNothing});
        t.push_back(D{"CIBoxBlur", {{"inputRadius", Value(10.0)}}, runBoxBlur, PropertyTable()});
        t.push_back(D{"CIGaussianBlur", {{"inputRadius", Value(10.0)}}, runGaussianBlur, PropertyTable()});
        // Each input key is readable, writable and observable through key-value coding.
        for (D& d : t) {
            for (const auto& [key, unused] : d.defaults) {
                const QString k = key;
                d.properties.add<Filter>(
                    k, [k](const Filter& f) { return f.inputValues().at(k); },
                    [k](Filter& f, const Value& v) { f.setInputValue(k, v); });
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

Rect FilterImage::extent() const {
    if (image.isNull())
        return Rect::null();
    return Rect(origin, Size(image.width(), image.height()));
}

Filter::Filter(const Definition& definition) : m_definition(&definition), m_name(definition.name) {
    for (const auto& [key, value] : definition.defaults)
        m_inputs[key] = value;
}

FilterPtr Filter::filterWithName(const QString& name) {
    for (const Definition& d : definitions())
        if (d.name == name)
            return std::make_shared<Filter>(d);
    return nullptr;
}

QStringList Filter::filterNames() {
    QStringList names;
    for (const Definition& d : definitions())
        names << d.name;
    return names;
}

QStringList Filter::inputKeys() const {
    QStringList keys;
    for (const auto& [key, unused] : m_definition->defaults)
        keys << key;
    return keys;
}

void Filter::setDefaults() {
    for (const auto& [key, value] : m_definition->defaults)
        setInputValue(key, value);
}

double Filter::numberForKey(const QString& key) const {
    const auto it = m_inputs.find(key);
    if (it == m_inputs.end())
        return 0;
    const double v = it->second.toDouble();
    if (!std::isnan(v))
        return v;
    for (const auto& [k, value] : m_definition->defaults)
        if (k == key)
            return value.toDouble();
    return 0;
}

const PropertyTable& Filter::propertyTable() const { return m_definition->properties; }

QStringList Filter::announcedKeys() const { return inputKeys(); }

bool Filter::setInputValue(const QString& key, const Value& value) {
    auto it = m_inputs.find(key);
    if (it == m_inputs.end())
        return false;
    const Value old = it->second;
    it->second = value;
    didChangeValue(key, old, value);
    return true;
}

FilterImage Filter::apply(const FilterImage& input) const {
    if (input.isNull())
        return {};
    // The pixels handed on unchanged, in the format every filter returns.
    if (m_definition->changesNothing && m_definition->changesNothing(*this))
        return sameplace(input, rgbaPixels(input));
    return m_definition->run(*this, input);
}

FilterPtr Filter::copy() const {
    auto twin = std::make_shared<Filter>(*m_definition);
    twin->m_inputs = m_inputs;
    twin->m_inputImage = m_inputImage;
    return twin;
}

Image applyFilter(const QString& name, const Image& image, const std::map<QString, Value>& inputs) {
    FilterPtr filter = Filter::filterWithName(name);
    if (!filter || image.isNull())
        return {};
    for (const auto& [key, value] : inputs)
        filter->setValueForKey(key, value);
    return filter->apply(FilterImage(image)).image;
}

}  // namespace kx
