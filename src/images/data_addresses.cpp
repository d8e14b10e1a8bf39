#include "images/data_addresses.h"

#include <QRegularExpression>

#include <algorithm>

namespace kx {

namespace {

// CSS's white space, which is also what the readers of data: addresses trim from a header.
bool isCssWhitespace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The value of a hexadecimal digit, or -1.
int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

bool isAddressBreak(QChar c) {
    return c == u'\t' || c == u'\n' || c == u'\r';
}

// The text without spaces and control characters at both ends, as an address reader trims it.
QStringView trimmedAddress(QStringView text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= 0x20)
        ++from;
    while (to > from && text[to - 1].unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

// The text without tabs and line breaks, which an address reader drops anywhere.
QString withoutAddressBreaks(QStringView text) {
    QString address;
    address.reserve(text.size());
    qsizetype run = 0;  // the start of the run of characters kept
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isAddressBreak(text[i])) {
            address.append(text.mid(run, i - run));
            run = i + 1;
        }
    }
    address.append(text.mid(run));
    return address;
}

// Whether the text reads as an address of the data: scheme (in any case), without copying it.
bool startsAsDataAddress(QStringView text) {
    static constexpr char kScheme[] = "data:";
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= 0x20)
        ++i;
    int matched = 0;
    for (; i < text.size() && matched < 5; ++i) {
        if (isAddressBreak(text[i]))
            continue;
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(kScheme[matched]))
            return false;
        ++matched;
    }
    return matched == 5;
}

// A CSS escape at text[i] (the backslash): the character it stands for appended to `out`, and the index after it.
qsizetype readEscape(QStringView text, qsizetype i, QString& out) {
    ++i;
    if (i >= text.size())
        return i;
    if (hexValue(text[i]) < 0) {
        out.append(text[i]);
        return i + 1;
    }
    char32_t code = 0;
    int digits = 0;
    while (i < text.size() && digits < 6 && hexValue(text[i]) >= 0) {
        code = code * 16 + char32_t(hexValue(text[i]));
        ++i;
        ++digits;
    }
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
        i += 2;
    else if (i < text.size() && isCssWhitespace(text[i]))
        ++i;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    out.append(QString::fromUcs4(&code, 1));
    return i;
}

// CSS text with its escapes read; a line continued inside a string (a backslash before a line break) is
// joined.
QString unescaped(QStringView written) {
    QString value;
    value.reserve(written.size());
    qsizetype run = 0;  // the start of the run of plain characters
    qsizetype i = 0;
    while (i < written.size()) {
        if (written[i] != u'\\') {
            ++i;
            continue;
        }
        value.append(written.mid(run, i - run));
        if (i + 1 < written.size() && (written[i + 1] == u'\n' || written[i + 1] == u'\r' || written[i + 1] == u'\f'))
            i += 2;
        else
            i = readEscape(written, i, value);
        run = i;
    }
    value.append(written.mid(run));
    return value;
}

// The end of the CSS string that starts at text[i] (its quote): the index after its closing quote, or of the
// line break or the end of the text that ends it first. `written` is what lies between, as written.
qsizetype stringEnd(QStringView text, qsizetype i, QStringView& written) {
    const QChar quote = text[i++];
    const qsizetype from = i;
    while (i < text.size() && text[i] != quote && text[i] != u'\n' && text[i] != u'\r' && text[i] != u'\f')
        i += text[i] == u'\\' ? 2 : 1;
    i = std::min(i, text.size());
    written = text.mid(from, i - from);
    return i < text.size() && text[i] == quote ? i + 1 : i;
}

// The end of the argument of an unquoted url() that starts at text[i]: the index of the closing parenthesis,
// or the end of the text. An escaped parenthesis closes nothing.
qsizetype argumentEnd(QStringView text, qsizetype i) {
    while (i < text.size() && text[i] != u')')
        i += text[i] == u'\\' ? 2 : 1;
    return std::min(i, text.size());
}

// What `header` (what comes between "data:" and the first comma) declares: its type, or nothing when it
// declares none or one that does not read as a type and parameters.
QByteArray declaredType(const QString& header) {
    static const QRegularExpression type(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    static const QRegularExpression parameter(
        QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+=([!#$%&'*+.^_`|~0-9A-Za-z-]+|\"[^\"]*\")$"));
    const QStringList parts = header.split(u';');
    if (!type.match(parts.front().trimmed()).hasMatch())
        return {};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!parameter.match(parts[i].trimmed()).hasMatch())
            return {};
    }
    return parts.front().trimmed().toLower().toLatin1();
}

// The bytes of one address (see dataAddressesIn); nothing for text that is no data: address.
std::optional<DataAddress> readDataAddress(QStringView text) {
    QStringView address = trimmedAddress(text);
    QString kept;  // the address without its breaks, when it has any
    if (std::any_of(address.begin(), address.end(), isAddressBreak)) {
        kept = withoutAddressBreaks(address);
        address = kept;
    }
    if (!address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    QStringView rest = address.mid(5);
    if (const qsizetype fragment = rest.indexOf(u'#'); fragment >= 0)
        rest = rest.left(fragment);
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    QStringView headerText = rest.left(comma);
    while (!headerText.isEmpty() && isCssWhitespace(headerText.front()))
        headerText = headerText.mid(1);
    while (!headerText.isEmpty() && isCssWhitespace(headerText.back()))
        headerText.chop(1);
    QString header = headerText.toString();
    // As the readers of data: addresses take it: spaces alone may come between the semicolon and "base64".
    static const QRegularExpression base64Ending(QStringLiteral("; *base64$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch base64 = base64Ending.match(header);
    DataAddress read;
    if (base64.hasMatch())
        header.truncate(base64.capturedStart());
    else
        read.unclear = QByteArray::fromPercentEncoding(header.toUtf8()).toLower().contains("base64");
    read.mediaType = declaredType(header);
    read.bytes = rest.mid(comma + 1).toUtf8();
    if (read.bytes.contains('%'))
        read.bytes = QByteArray::fromPercentEncoding(read.bytes);
    if (base64.hasMatch())
        read.bytes = QByteArray::fromBase64(read.bytes);
    return read;
}

}  // namespace

std::vector<DataAddress> dataAddressesIn(QStringView text) {
    std::vector<DataAddress> addresses;
    const auto add = [&](QStringView candidate) {
        if (!startsAsDataAddress(candidate))
            return;
        if (std::optional<DataAddress> address = readDataAddress(candidate))
            addresses.push_back(std::move(*address));
    };
    add(text);
    // An address needs its scheme's colon, written as it is or escaped.
    if (!text.contains(u':') && !text.contains(u'\\'))
        return addresses;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? text.size() : end + 2;
        } else if (c == u'"' || c == u'\'') {
            QStringView written;
            i = stringEnd(text, i, written);
            add(written);
            if (written.contains(u'\\'))
                add(unescaped(written));
        } else if (c == u'\\') {
            i += 2;  // an escaped character, which starts no string nor argument
        } else if (c == u'(') {
            ++i;
            while (i < text.size() && isCssWhitespace(text[i]))
                ++i;
            if (i < text.size() && text[i] != u'"' && text[i] != u'\'') {
                const qsizetype end = argumentEnd(text, i);
                const QStringView argument = text.mid(i, end - i);
                if (argument.contains(u'\\'))
                    add(unescaped(argument));
                else
                    add(argument);
                i = end;
            }
        } else {
            ++i;
        }
    }
    return addresses;
}

}  // namespace kx
