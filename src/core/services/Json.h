// Reader of the JSON replies of the cloud and the tablets: one value at the
// head of a text, errors collected instead of raised.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QVariant>
#include <memory>
#include <utility>

namespace pellavo {

class JsonValue {
public:
    // Empty: no value (a missing member, or no object at all).
    enum class Kind { Empty, Null, Bool, Number, Text, Object, Array };
    using Member = std::pair<QString, JsonValue>;

    JsonValue() = default;
    static JsonValue null();
    static JsonValue boolean(bool value);
    // A number keeps the text it was written with.
    static JsonValue number(double value, const QString& lexical);
    static JsonValue text(const QString& value);
    static JsonValue object(QList<Member> members);
    static JsonValue array(QList<JsonValue> elements);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == Kind::Empty; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isObject() const { return m_kind == Kind::Object; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isNumber() const { return m_kind == Kind::Number; }
    bool isText() const { return m_kind == Kind::Text; }
    bool isBool() const { return m_kind == Kind::Bool; }

    // Object member by name, compared with case; an Empty value when missing.
    const JsonValue& item(const QString& name) const;
    bool exists(const QString& name) const;
    // Members in the order they were written.
    const QList<Member>& members() const;
    QStringList keys() const;
    // Array element; an Empty value when out of range.
    const JsonValue& at(qsizetype index) const;
    const QList<JsonValue>& elements() const;
    // Members of an object or elements of an array.
    qsizetype count() const;

    // Null and Empty read as an invalid QVariant and "" respectively; numbers
    // as double, text as QString, booleans as bool; arrays as QVariantList
    // and objects as QVariantMap.
    QVariant toVariant() const;
    // Text of a string, the written text of a number, "True"/"False", or "".
    QString toString() const;
    double toDouble() const;
    bool toBool() const;
    // The number as it was written ("12.50", "1e3"); empty for other kinds.
    const QString& lexical() const { return m_lexical; }

private:
    struct Children;
    Kind m_kind = Kind::Empty;
    QVariant m_scalar;
    QString m_lexical;
    std::shared_ptr<const Children> m_children;
};

// Parses the one value at the head of the text after blanks, tabs, line ends,
// parentheses and comments; what follows it is ignored. Only "{" and "[" may
// begin it: anything else gives an Empty value and the error "Invalid JSON".
// On malformed input the part read so far is returned. Never raises.
JsonValue Json_Leer(const QString& text);
// Same on a view; end receives the position just past the parsed value.
JsonValue Json_Leer(QStringView text, qsizetype* end);
// Errors of the last Json_Leer, one per line; empty when it went well.
QString Json_Errores();

// Reply reading of the cloud: the text from the first "{" less the reply's
// last character; empty when there is no "{".
QString jsonRecordsText(const QString& reply);
// Drops the first character of the text and cuts it to the next "{". False,
// and the text emptied, when there is none.
bool nextJsonRecord(QString& text);
// Every record of a reply read the way the two helpers above read it.
QList<JsonValue> jsonRecords(const QString& reply);

}  // namespace pellavo
