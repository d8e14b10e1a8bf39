/*
 * Turns JSON text, or a document fetched from an address, into kx::Value trees.
 * dictionaryWithContentsOfJSONURLString checks the address, fetches the body through fetchBounded
 * with the caller's limits, and passes it to valueWithJSONData. That function parses the text and
 * converts the top-level object or array recursively through valueFromJson.
 */
#include "net/json_fetch.h"

#include "net/bounded_fetch.h"
#include "platform/foundation/web_address.h"
#include "net/secure_address.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Arrays and objects convert each element by recursion, so nesting depth sets recursion depth.
// Null and undefined fall through to a default-constructed kx::Value.
kx::Value valueFromJson(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Bool:
        return kx::Value(json.toBool());
    case QJsonValue::Double: {
        // Qt keeps a number written as an integer as a 64-bit integer; anything else is a double.
        const QVariant number = json.toVariant();
        // So 42 stays an integer while 4.5 becomes a double.
        if (number.typeId() == QMetaType::LongLong)
            return kx::Value(number.toLongLong());
        return kx::Value(json.toDouble());
    }
    case QJsonValue::String:
        return kx::Value(json.toString());
    case QJsonValue::Array: {
        kx::ValueArray array;
        for (const QJsonValue& element : json.toArray())
            array.push_back(valueFromJson(element));
        return kx::Value(std::move(array));
    }
    case QJsonValue::Object: {
        kx::ValueDictionary dictionary;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            dictionary.emplace(it.key(), valueFromJson(it.value()));
        return kx::Value(std::move(dictionary));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return kx::Value();
}

}  // namespace

std::optional<kx::Value> dictionaryWithContentsOfJSONURLString(const QString& urlString,
                                                               const JSONFetchLimits& limits) {
    // The header requires an application object for the fetch; without one, or with an empty
    // string, nothing is attempted.
    if (!QCoreApplication::instance() || urlString.isEmpty())
        return std::nullopt;
    // Strict mode makes a malformed string an invalid URL rather than one Qt silently repairs.
    const QUrl url(urlString, QUrl::StrictMode);
    // A service's document is read only over https (or from this machine): over plain http anyone on the way
    // could change it.
    if (!url.isLocalFile() && !kx::isSecureWebAddress(url))
        return std::nullopt;
    const std::optional<QByteArray> body = fetchBounded(url, limits.timeout, limits.maximumBytes, limits.clock);
    if (!body)
        return std::nullopt;
    return valueWithJSONData(*body);
}

std::optional<kx::Value> valueWithJSONData(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Any syntax error, even after a well-formed prefix, gives nothing rather than a partial
    // value.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return valueFromJson(document.object());
    if (document.isArray())
        return valueFromJson(document.array());
    return std::nullopt;
}
