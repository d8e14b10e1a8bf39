/*
 * Holds three filters (exposure, hue and colour controls), each created neutral, and reads and
 * writes five numeric inputs through them. The mutex guards only which filter each slot holds; the
 * inputs are changed on the shared filter itself. ArchivedFilter stores one filter in a keyed
 * archive as its name plus its numeric inputs as floats. It reads a filter back by starting from
 * the neutral filter of that name and overwriting the inputs the archive holds. KXPhotoFilter
 * archives each filter under its slot key. On reading, a missing slot keeps its neutral filter,
 * and a slot holding another filter's name fails the coder.
 */
#include "images/photo_filter.h"

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "images/single_precision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The names filters are created by, and the names stored under kFilterNameKey.
const QString kExposureName = QStringLiteral("CIExposureAdjust");
const QString kHueName = QStringLiteral("CIHueAdjust");
const QString kColorControlsName = QStringLiteral("CIColorControls");

// Input keys of those filters; the first goes with exposure, the second with hue, and the rest
// with colour controls.
const QString kEV = QStringLiteral("inputEV");
const QString kAngle = QStringLiteral("inputAngle");
const QString kSaturation = QStringLiteral("inputSaturation");
const QString kBrightness = QStringLiteral("inputBrightness");
const QString kContrast = QStringLiteral("inputContrast");

const QString kFilterNameKey = QStringLiteral("CIFilterName");

// The archive keys of the three filters and the filter name each must hold.
struct FilterSlot {
    QString key;
    QString filterName;
};

// Each slot's archive key, paired with the only filter name its archive entry may hold.
const FilterSlot kExposureSlot{QStringLiteral("exposureFilter"), kExposureName};
const FilterSlot kHueSlot{QStringLiteral("hueFilter"), kHueName};
const FilterSlot kColorControlsSlot{QStringLiteral("colorControls"), kColorControlsName};

// Registered once, however the first photo filter or archive read comes about.
const bool kRegisteredAtStart = (KXPhotoFilter::registerArchiveClasses(), true);

}  // namespace

// --- ArchivedFilter ---

kx::FilterPtr ArchivedFilter::neutralFilterWithName(const QString& name) {
    // A null result, for an unknown name, is what initWithCoder turns into a coder failure.
    kx::FilterPtr filter = kx::Filter::filterWithName(name);
    if (!filter)
        return nullptr;
    filter->setDefaults();
    // Every default is neutral except the exposure filter's, which brightens by half a stop.
    if (name == kExposureName)
        filter->setInputValue(kEV, kx::Value(0.0f));
    return filter;
}

void ArchivedFilter::encodeWithCoder(kx::KeyedArchiver& coder) const {
    // A slot without a filter writes nothing, not even its name.
    if (!m_filter)
        return;
    coder.encodeObject(kx::Value(m_filter->name()), kFilterNameKey);
    for (const auto& [key, value] : m_filter->inputValues()) {
        // Only numeric inputs are stored: vector inputs (colour matrices) belong to no archived filter.
        if (value.type() == kx::Value::Type::Integer || value.type() == kx::Value::Type::Real)
            coder.encodeFloat(singlePrecision(value.toDouble()), key);
    }
}

void ArchivedFilter::initWithCoder(kx::KeyedUnarchiver& coder) {
    const QString name = coder.decodeObjectOfType(kFilterNameKey, kx::Value::Type::String).toString();
    // Returns before any filter is made, leaving m_filter as it was.
    if (coder.failed())
        return;
    // Starting neutral means an input the archive lacks keeps its neutral value: exposure stays at
    // EV 0, not the half-stop default.
    m_filter = neutralFilterWithName(name);
    if (!m_filter) {
        coder.failWithError(QStringLiteral("unknown image filter \"%1\"").arg(name));
        return;
    }
    // Only the filter's own keys are read, so archive keys it does not know are ignored.
    for (const QString& key : m_filter->inputKeys()) {
        if (!coder.containsValue(key))
            continue;
        const kx::Value current = m_filter->inputValues().at(key);
        // Non-numeric inputs are skipped, the same ones encodeWithCoder never writes.
        if (current.type() != kx::Value::Type::Real && current.type() != kx::Value::Type::Integer)
            continue;
        const float value = coder.decodeFloat(key);
        // A failed read stops here, leaving the inputs before it already set.
        if (coder.failed())
            return;
        m_filter->setInputValue(key, kx::Value(value));
    }
}

// --- KXPhotoFilter ---

void KXPhotoFilter::registerArchiveClasses() {
    static std::once_flag once;
    // Both the static initialiser and every constructor call this; call_once registers each class
    // once.
    std::call_once(once, [] {
        kx::ClassRegistry& registry = kx::ClassRegistry::shared();
        // These are the class names archives store for the two types.
        registry.registerClass<ArchivedFilter>(QStringLiteral("CIFilter"));
        registry.registerClass<KXPhotoFilter>(QStringLiteral("KXPhotoFilter"));
    });
}

// A name filterWithName does not know leaves that slot null, which every accessor below handles.
KXPhotoFilter::KXPhotoFilter()
    : m_exposureFilter(ArchivedFilter::neutralFilterWithName(kExposureName)),
      m_hueFilter(ArchivedFilter::neutralFilterWithName(kHueName)),
      m_colorControls(ArchivedFilter::neutralFilterWithName(kColorControlsName)) {
    (void)kRegisteredAtStart;
    // Registers in case this constructor runs before this file's static initialiser has.
    registerArchiveClasses();
}

kx::FilterPtr KXPhotoFilter::exposureFilter() const {
    // The filter is handed out shared, so its inputs can change after this lock is gone.
    std::lock_guard lock(m_mutex);
    return m_exposureFilter;
}

void KXPhotoFilter::setExposureFilter(kx::FilterPtr filter) {
    std::lock_guard lock(m_mutex);
    m_exposureFilter = std::move(filter);
}

kx::FilterPtr KXPhotoFilter::hueFilter() const {
    std::lock_guard lock(m_mutex);
    return m_hueFilter;
}

void KXPhotoFilter::setHueFilter(kx::FilterPtr filter) {
    std::lock_guard lock(m_mutex);
    m_hueFilter = std::move(filter);
}

kx::FilterPtr KXPhotoFilter::colorControls() const {
    std::lock_guard lock(m_mutex);
    return m_colorControls;
}

void KXPhotoFilter::setColorControls(kx::FilterPtr filter) {
    std::lock_guard lock(m_mutex);
    m_colorControls = std::move(filter);
}

float KXPhotoFilter::valueOf(const kx::FilterPtr& filter, const QString& key) const {
    // A missing filter or missing key both read as 0.
    if (!filter)
        return 0;
    const auto& inputs = filter->inputValues();
    const auto it = inputs.find(key);
    return it == inputs.end() ? 0.0f : singlePrecision(it->second.toDouble());
}

void KXPhotoFilter::setValueOf(const kx::FilterPtr& filter, const QString& key, float value) {
    // Setting a value on a missing filter does nothing.
    if (filter)
        filter->setInputValue(key, kx::Value(value));
}

void KXPhotoFilter::setExposure(float value) { setValueOf(exposureFilter(), kEV, value); }
float KXPhotoFilter::exposureValue() const { return valueOf(exposureFilter(), kEV); }
void KXPhotoFilter::setSaturation(float value) { setValueOf(colorControls(), kSaturation, value); }
float KXPhotoFilter::saturationValue() const { return valueOf(colorControls(), kSaturation); }
void KXPhotoFilter::setBrightness(float value) { setValueOf(colorControls(), kBrightness, value); }
float KXPhotoFilter::brightnessValue() const { return valueOf(colorControls(), kBrightness); }
void KXPhotoFilter::setContrast(float value) { setValueOf(colorControls(), kContrast, value); }
float KXPhotoFilter::contrastValue() const { return valueOf(colorControls(), kContrast); }
void KXPhotoFilter::setHue(float value) { setValueOf(hueFilter(), kAngle, value); }
float KXPhotoFilter::hueValue() const { return valueOf(hueFilter(), kAngle); }

void KXPhotoFilter::resetFiliter() {
    // These values are exactly the ones isDefault checks. They are written into the current
    // filters rather than new ones, so observers stay attached.
    setExposure(0);
    setSaturation(1);
    setBrightness(0);
    setContrast(1);
    setHue(0);
}

bool KXPhotoFilter::isDefault() const {
    // The comparisons are exact on floats, so any value off by rounding counts as changed.
    return exposureValue() == 0 && saturationValue() == 1 && brightnessValue() == 0 && contrastValue() == 1 &&
           hueValue() == 0;
}

void KXPhotoFilter::addObserver(kx::KeyObserver* observer) {
    // Observers attach per key to the filters held now; a filter set later through a setter or
    // initWithCoder gets none from here.
    if (!observer)
        return;
    if (const kx::FilterPtr f = exposureFilter())
        f->addObserver(observer, kEV);
    if (const kx::FilterPtr f = colorControls()) {
        f->addObserver(observer, kSaturation);
        f->addObserver(observer, kBrightness);
        f->addObserver(observer, kContrast);
    }
    if (const kx::FilterPtr f = hueFilter())
        f->addObserver(observer, kAngle);
}

void KXPhotoFilter::removeObserver(kx::KeyObserver* observer) {
    // Detaches only from the filters held now; a filter replaced since keeps the observer.
    if (!observer)
        return;
    if (const kx::FilterPtr f = exposureFilter())
        f->removeObserver(observer, kEV);
    if (const kx::FilterPtr f = colorControls()) {
        f->removeObserver(observer, kSaturation);
        f->removeObserver(observer, kBrightness);
        f->removeObserver(observer, kContrast);
    }
    if (const kx::FilterPtr f = hueFilter())
        f->removeObserver(observer, kAngle);
}

void KXPhotoFilter::encodeWithCoder(kx::KeyedArchiver& coder) const {
    auto encode = [&coder](const kx::FilterPtr& filter, const FilterSlot& slot) {
        // A missing filter is stored as an empty value under its slot key.
        coder.encodeObject(filter ? kx::Value(std::make_shared<ArchivedFilter>(filter)) : kx::Value(), slot.key);
    };
    encode(exposureFilter(), kExposureSlot);
    encode(hueFilter(), kHueSlot);
    encode(colorControls(), kColorControlsSlot);
}

void KXPhotoFilter::initWithCoder(kx::KeyedUnarchiver& coder) {
    // The decoded filter of a slot, or null when the slot is missing (the neutral filter stays).
    auto decode = [&coder](const FilterSlot& slot) -> kx::FilterPtr {
        // Slots are decoded one at a time, so filters set from earlier slots stay set when a later
        // slot fails.
        const auto archived = coder.decodeObjectOfClass<ArchivedFilter>(slot.key);
        if (!archived || !archived->filter())
            return nullptr;
        if (archived->filter()->name() != slot.filterName) {
            coder.failWithError(QStringLiteral("\"%1\" holds a %2 filter").arg(slot.key, archived->filter()->name()));
            return nullptr;
        }
        return archived->filter();
    };
    if (kx::FilterPtr f = decode(kExposureSlot))
        setExposureFilter(std::move(f));
    if (kx::FilterPtr f = decode(kHueSlot))
        setHueFilter(std::move(f));
    if (kx::FilterPtr f = decode(kColorControlsSlot))
        setColorControls(std::move(f));
}
