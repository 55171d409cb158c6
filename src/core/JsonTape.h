#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pelorin {

// A validated index of one JSON text. One pass checks the whole text against the JSON grammar
// (strict UTF-8, escapes, numbers, nesting) and records where each value and key starts, so reads
// go straight to a value in the text without building a document tree. An entry takes eight
// bytes; a container's entry also holds the index past its last descendant, so skipping a value is
// one step.
class JsonTape : public std::enable_shared_from_this<JsonTape>
{
public:
    enum class Kind : quint8
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object,
    };

    // Nesting deeper than this is refused, which bounds every recursion over the values.
    static constexpr int maxDepth = 512;

    // Throws DecodeError "$ is not valid JSON" unless the text is exactly one JSON value with
    // optional white space around it. The text is shared, not copied.
    explicit JsonTape(QByteArray text);

    JsonTape(const JsonTape&) = delete;
    JsonTape& operator=(const JsonTape&) = delete;

    const QByteArray& text() const { return m_text; }
    quint32 size() const { return static_cast<quint32>(m_entries.size()); }

    Kind kind(quint32 index) const
    {
        switch (m_data[m_entries[index].offset & offsetMask]) {
        case '{':
            return Kind::Object;
        case '[':
            return Kind::Array;
        case '"':
            return Kind::String;
        case 't':
        case 'f':
            return Kind::Bool;
        case 'n':
            return Kind::Null;
        default:
            return Kind::Number;
        }
    }
    bool isContainer(quint32 index) const { return m_entries[index].offset & containerBit; }
    // The index past the value at `index` and everything inside it.
    quint32 next(quint32 index) const { return isContainer(index) ? m_entries[index].extra : index + 1; }
    // For an object: true unless two of its keys may be the same text (then the last one counts
    // and a lookup must see every key).
    bool hasUniqueKeys(quint32 index) const { return !(m_entries[index].offset & duplicateBit); }
    // For a container: the index past its last descendant.
    quint32 end(quint32 index) const { return m_entries[index].extra; }

    bool boolAt(quint32 index) const { return m_data[m_entries[index].offset & offsetMask] == 't'; }
    QString stringAt(quint32 index) const;
    // True when the string at `index` equals `key`, compared without building a QString when the
    // text is plain ASCII (no escape, no multi-byte character).
    bool stringEquals(quint32 index, const QString& key) const
    {
        const quint32 extra = m_entries[index].extra;
        if (!(extra & (escapedBit | wideBit)) && extra != quint32(key.size())) {
            return false; // the usual miss, decided inline
        }
        return stringEqualsSlow(index, key);
    }

    // The number at `index` as an exact 64-bit integer: a whole number written in any form
    // ("12", "1.0e3", "1200e-2") whose value lies in range, decided on the decimal text itself.
    std::optional<qint64> integerAt(quint32 index) const;
    // The number at `index` as the nearest double; nullopt when its magnitude is too large for one.
    std::optional<double> doubleAt(quint32 index) const;

private:
    struct Entry
    {
        // Where the value starts in the text; containerBit marks an object or an array.
        quint32 offset;
        // Container: index past its last descendant. String: byte length between the quotes, with
        // escapedBit when it holds an escape and wideBit when it holds a multi-byte character.
        // Number: length of its text, with fractionBit when it has a point or an exponent.
        // Literal: unused.
        quint32 extra;
    };
    static constexpr quint32 containerBit = 0x80000000u;
    static constexpr quint32 duplicateBit = 0x40000000u;
    static constexpr quint32 offsetMask = ~(containerBit | duplicateBit);
    static constexpr quint32 escapedBit = 0x80000000u;
    static constexpr quint32 wideBit = 0x40000000u;
    static constexpr quint32 fractionBit = 0x80000000u;
    static constexpr quint32 lengthMask = 0x3FFFFFFFu;

    void parse();
    void markDuplicateKeys(quint32 object);
    bool stringEqualsSlow(quint32 index, const QString& key) const;

    QByteArray m_text;
    const char* m_data = nullptr;
    std::vector<Entry> m_entries;
};

} // namespace pelorin
