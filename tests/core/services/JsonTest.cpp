/*
 * Pins the behaviour of a lenient JSON reader and of the helpers that split a reply into records.
 * Json_Leer parses one value, returns whatever it could read and leaves its complaints in
 * Json_Errores, which the next parse replaces, so the errors must be checked before parsing again.
 * jsonRecords reads a run of objects in one call, while jsonRecordsText and nextJsonRecord cut the
 * text step by step; several tests run both ways and expect the same rows.
 */
#include <gtest/gtest.h>

#include "core/services/Json.h"

using namespace pellavo;

namespace {

// The record loop the cloud readers run, written with the cutting helpers.
QList<JsonValue> recordsByCutting(const QString& reply) {
    QList<JsonValue> out;
    QString work = jsonRecordsText(reply);
    while (!work.isEmpty()) {
        // The parse stops after the first object and ignores the rest, so "work" may still hold
        // all the following records.
        out.append(Json_Leer(work));
        // The text is cut in place up to the next "{". When there is none the call returns false,
        // which ends the loop.
        if (!nextJsonRecord(work)) break;
    }
    return out;
}

}  // namespace

TEST(Json, AccountCheckReplies) {
    // A usual reply: an array of flat objects, keys as the table spells them.
    const QString ok = R"([{"id":"15","password":"kx9","Empresa":"La Aurora"}])";
    const QList<JsonValue> rows = jsonRecords(ok);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].item("id").toString(), "15");
    EXPECT_TRUE(rows[0].item("id").isText());
    EXPECT_EQ(rows[0].item("Empresa").toString(), "La Aurora");
    EXPECT_TRUE(rows[0].item("empresa").isEmpty()) << "names are compared with case";
    EXPECT_TRUE(Json_Errores().isEmpty()) << Json_Errores().toStdString();

    // An error object still holds a "{" and reads as one record.
    const QString refused = R"({"error":"Access denied for user 'x'@'%'"})";
    EXPECT_TRUE(refused.contains(u'{'));
    // This reply has no surrounding array, so the last character cut off is its own brace; the
    // member before it is already complete and survives.
    const QList<JsonValue> err = jsonRecords(refused);
    ASSERT_EQ(err.size(), 1);
    EXPECT_EQ(err[0].item("error").toString(), "Access denied for user 'x'@'%'");

    // Empty answers: no "{", no rows.
    for (const QString& empty : {QString("[]"), QString(""), QString("\r\n"), QString("[ ]\n")}) {
        // The records text starts at the first "{", so without one it is empty and both ways of
        // reading give no rows.
        EXPECT_TRUE(jsonRecordsText(empty).isEmpty());
        EXPECT_TRUE(jsonRecords(empty).isEmpty());
        EXPECT_TRUE(recordsByCutting(empty).isEmpty());
    }
}

TEST(Json, BareObjectLosesItsBraceButKeepsItsKeys) {
    const QString reply = R"({"id_viaje":7,"fecha":"2024-03-01","kg_real":1520.5})";
    // The text runs from the first "{" to just before the last character. That drops the "]" of an
    // array, but from a bare object it takes the closing "}".
    EXPECT_EQ(jsonRecordsText(reply), reply.chopped(1));
    const QList<JsonValue> rows = jsonRecords(reply);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].keys(), QStringList({"id_viaje", "fecha", "kg_real"}));
    EXPECT_EQ(rows[0].item("kg_real").toDouble(), 1520.5);
    EXPECT_FALSE(Json_Errores().isEmpty()) << "the missing brace is noted, not raised";
}

TEST(Json, RunsOfObjects) {
    const QString reply =
        "[{\"id\":1,\"nombre\":\"Corral 1\"},\r\n {\"id\":2,\"nombre\":\"Corral 2\"} ,{\"id\":3,\"nombre\":null}]";
    for (const QList<JsonValue>& rows : {jsonRecords(reply), recordsByCutting(reply)}) {
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].item("nombre").toString(), "Corral 1");
        // lexical() gives the number as it was written in the reply.
        EXPECT_EQ(rows[1].item("id").lexical(), "2");
        EXPECT_TRUE(rows[2].item("nombre").isNull());
        // A JSON null becomes an invalid QVariant, unlike a missing name, which becomes an empty
        // string.
        EXPECT_FALSE(rows[2].item("nombre").toVariant().isValid());
    }
    // A bare run without the surrounding array, and text before the first object.
    const QString run = "Resultado: {\"a\":1} {\"a\":2}";
    const QList<JsonValue> rows = jsonRecords(run);
    // The leading text is skipped, and the second object is still read although its closing brace
    // was cut off as the last character.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].item("a").toString(), "1");
    EXPECT_EQ(rows[1].item("a").toString(), "2");
}

TEST(Json, BraceInsideATextSplitsTheRecord) {
    const QString reply = R"([{"sql":"select {fn now()}","id":4}])";
    for (const QList<JsonValue>& rows : {jsonRecords(reply), recordsByCutting(reply)}) {
        // The search for the next record takes any "{", even one inside quotes. The first object
        // is parsed whole, with its "id"; the cut then lands on "{fn now()}", which yields a
        // second object without members.
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].item("sql").toString(), "select {fn now()}");
        EXPECT_EQ(rows[0].item("id").toString(), "4");
        EXPECT_TRUE(rows[1].isObject());
        EXPECT_EQ(rows[1].count(), 0);
    }
}

TEST(Json, CuttingHelper) {
    QString work = R"({"a":1},{"b":2})";
    EXPECT_TRUE(nextJsonRecord(work));
    // The cut drops the first record together with the comma after it.
    EXPECT_EQ(work, R"({"b":2})");
    EXPECT_FALSE(nextJsonRecord(work));
    EXPECT_TRUE(work.isEmpty());
    // Both ends are trimmed: the text before the first "{" and the last character, here the "]".
    EXPECT_EQ(jsonRecordsText("xx{\"a\":1}]"), "{\"a\":1}");
}

TEST(Json, ValuesOfEveryKind) {
    const JsonValue v = Json_Leer(R"({"t":"texto","n":12.50,"i":-3,"e":1E3,"z":007,"b":true,"f":false,"x":null,)"
                                  R"("o":{"p":{"q":[1,"dos",{"r":3}]}},"l":[[],[1,[2]]],"vacio":{}})");
    EXPECT_TRUE(Json_Errores().isEmpty()) << Json_Errores().toStdString();
    ASSERT_TRUE(v.isObject());
    // Keys keep the order in which they were read.
    EXPECT_EQ(v.keys(), QStringList({"t", "n", "i", "e", "z", "b", "f", "x", "o", "l", "vacio"}));
    EXPECT_EQ(v.item("t").toVariant(), QVariant(QString("texto")));
    EXPECT_EQ(v.item("n").toDouble(), 12.5);
    EXPECT_EQ(v.item("n").lexical(), "12.50");
    EXPECT_EQ(v.item("n").toString(), "12.50");
    // A number becomes a double in a QVariant, so its written form, such as "12.50", is available
    // through lexical() and toString() instead.
    EXPECT_EQ(v.item("n").toVariant().typeId(), QMetaType::Double);
    EXPECT_EQ(v.item("i").toDouble(), -3);
    EXPECT_EQ(v.item("e").toDouble(), 1000);
    EXPECT_EQ(v.item("e").lexical(), "1E3");
    EXPECT_EQ(v.item("z").toDouble(), 7);
    EXPECT_EQ(v.item("z").lexical(), "007");
    EXPECT_TRUE(v.item("b").isBool());
    EXPECT_TRUE(v.item("b").toBool());
    EXPECT_EQ(v.item("f").toVariant(), QVariant(false));
    EXPECT_TRUE(v.item("x").isNull());
    const JsonValue& q = v.item("o").item("p").item("q");
    ASSERT_TRUE(q.isArray());
    EXPECT_EQ(q.count(), 3);
    EXPECT_EQ(q.at(1).toString(), "dos");
    EXPECT_EQ(q.at(2).item("r").toDouble(), 3);
    // The array has 3 items, so index 3 is past the end and gives an empty value, not an error.
    EXPECT_TRUE(q.at(3).isEmpty());
    EXPECT_EQ(v.item("l").at(1).at(1).at(0).lexical(), "2");
    EXPECT_TRUE(v.item("vacio").isObject());
    EXPECT_EQ(v.item("vacio").count(), 0);

    // A missing name is an empty value, no error.
    const JsonValue& missing = v.item("no_existe");
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_FALSE(v.exists("no_existe"));
    EXPECT_EQ(missing.toString(), "");
    EXPECT_EQ(missing.toVariant(), QVariant(QString()));
    // Looking inside a missing value gives another empty value, so a chain of lookups needs no
    // check at each level.
    EXPECT_TRUE(missing.item("x").isEmpty());
}

TEST(Json, StringEscapes) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"(["a\"b"])", "a\"b"},
        {R"(["\\ \/ \b\f\n\r\t"])", "\\ / \b\f\n\r\t"},
        {R"(["Ca\u00f1ada \u00C1"])", "Cañada Á"},
        {R"(["\ud83d\ude00 ok"])", "\xF0\x9F\x98\x80 ok"},
        {R"(["sin escapes ñ"])", "sin escapes ñ"},
        {R"([""])", ""},
    };
    for (const auto& c : cases) {
        const JsonValue v = Json_Leer(QString::fromUtf8(c.json));
        EXPECT_EQ(v.at(0).toString(), QString::fromUtf8(c.text)) << c.json;
        EXPECT_TRUE(Json_Errores().isEmpty()) << c.json;
    }
    // Bad escapes keep the text and are noted.
    JsonValue v = Json_Leer(R"({"a":"x\qy","b":"\u12G4"})");
    EXPECT_EQ(v.item("a").toString(), "xqy");
    EXPECT_EQ(v.item("b").toString(), "u12G4");
    // One line break means two messages, one for each bad escape.
    EXPECT_EQ(Json_Errores().count('\n'), 1) << Json_Errores().toStdString();
}

TEST(Json, HeadIsSkippedAndTailIgnored) {
    const char* heads[] = {
        "{\"a\":1}",
        "  \t\r\n{\"a\":1}",
        "(({\"a\":1}))",
        "// comentario\n{\"a\":1}",
        "/* varias\n lineas */ {\"a\":1}",
        " ( /*x*/ // y\r\n {\"a\":1} ) ",
        "{\"a\":1} texto que sigue {\"a\":2}",
        "{\"a\":1}]",
        "{ // dentro\n \"a\" /* c */ : (1) }",
    };
    for (const char* h : heads) {
        const JsonValue v = Json_Leer(QString(h));
        EXPECT_TRUE(v.isObject()) << h;
        EXPECT_EQ(v.item("a").toDouble(), 1) << h;
        // A count of 1 with the value 1 shows that a second object in the tail was not merged into
        // the first.
        EXPECT_EQ(v.count(), 1) << h;
        EXPECT_TRUE(Json_Errores().isEmpty()) << h << ": " << Json_Errores().toStdString();
    }
    qsizetype end = -1;
    const QString text = "  [1, 2] resto";
    const JsonValue list = Json_Leer(QStringView(text), &end);
    EXPECT_EQ(list.count(), 2);
    // "end" receives the position just after the parsed value: two blanks and the six characters
    // of the list make 8.
    EXPECT_EQ(text.mid(end), " resto");
}

TEST(Json, OtherBeginningIsInvalidJson) {
    // After blanks, comments and parentheses the text must open with "{" or "[", so single values
    // such as 123 or null are refused too. The comment without an end swallows the brace behind
    // it.
    for (const char* t : {"", "   ", "abc", "\"texto\"", "123", "true", "null", "'x'", "/", "/* sin fin {"}) {
        const JsonValue v = Json_Leer(QString(t));
        EXPECT_TRUE(v.isEmpty()) << t;
        EXPECT_EQ(Json_Errores(), "Invalid JSON") << t;
    }
    // The next good parse clears the error text.
    Json_Leer(R"({"a":1})");
    EXPECT_TRUE(Json_Errores().isEmpty());
}

TEST(Json, MalformedInputKeepsWhatWasRead) {
    struct Case {
        const char* json;
        QStringList keys;
    };
    // Reading stops at the first fault and keeps the members finished by then. A member without a
    // usable value is dropped, whereas a text without its closing quote is kept. A fault inside a
    // nested object ends the outer one as well: "a" stays and "b" is never reached.
    const Case cases[] = {
        {R"({"a":1,"b":})", {"a"}},
        {R"({"a":1 "b":2})", {"a"}},
        {R"({"a":1,b:2})", {"a"}},
        {R"({"a" 1})", {}},
        {R"({"a":1,"b":"sin cierre)", {"a", "b"}},
        {R"({"a":1,"b":tru})", {"a"}},
        {R"({"a":{"x":1,"y"},"b":2})", {"a"}},
        {"{\"a\":1,", {"a"}},
        {"{", {}},
    };
    for (const Case& c : cases) {
        const JsonValue v = Json_Leer(QString(c.json));
        EXPECT_TRUE(v.isObject()) << c.json;
        EXPECT_EQ(v.keys(), c.keys) << c.json;
        EXPECT_FALSE(Json_Errores().isEmpty()) << c.json;
        // Faults after a valid beginning carry their own messages, so a caller can tell partial
        // data from text that isn't JSON at all.
        EXPECT_NE(Json_Errores(), "Invalid JSON") << c.json;
    }
    const JsonValue partial = Json_Leer(R"({"a":{"x":1,"y"},"b":2})");
    EXPECT_EQ(partial.item("a").item("x").toDouble(), 1);

    const JsonValue list = Json_Leer("[1,2,");
    // The comma before the end of the text adds no empty third item.
    EXPECT_EQ(list.count(), 2);
    EXPECT_FALSE(Json_Errores().isEmpty());

    // A number that does not read whole keeps its text and its leading value.
    const JsonValue n = Json_Leer(R"({"n":1.2.3,"m":-})");
    EXPECT_EQ(n.item("n").lexical(), "1.2.3");
    // The leading part that reads as a number counts, so 1.2.3 gives 1.2 and a lone "-" gives 0.
    EXPECT_EQ(n.item("n").toDouble(), 1.2);
    EXPECT_EQ(n.item("m").toDouble(), 0);
    EXPECT_EQ(Json_Errores().count('\n'), 1) << Json_Errores().toStdString();
}

TEST(Json, LenientDetails) {
    // Trailing commas are accepted; a repeated name keeps its place and takes the later value.
    const JsonValue v = Json_Leer(R"({"a":1,"b":[1,2,],"a":3,})");
    EXPECT_TRUE(Json_Errores().isEmpty()) << Json_Errores().toStdString();
    // The second "a" replaces the value 1 with 3 but doesn't move behind "b".
    EXPECT_EQ(v.keys(), QStringList({"a", "b"}));
    EXPECT_EQ(v.item("a").toDouble(), 3);
    EXPECT_EQ(v.item("b").count(), 2);
}

TEST(Json, DeepNestingStopsWithAnError) {
    // A reader that calls itself for each bracket could exhaust the stack on input like this. A
    // depth limit must end the parse with a message, and the outer array is still returned.
    const QString deep = QString(100000, u'[');
    const JsonValue v = Json_Leer(deep);
    EXPECT_TRUE(v.isArray());
    EXPECT_TRUE(Json_Errores().contains("Nesting too deep"));
}

TEST(Json, ObjectToVariant) {
    const JsonValue v = Json_Leer(R"({"a":[1,"x",null],"b":{"c":true}})");
    const QVariantMap map = v.toVariant().toMap();
    const QVariantList a = map.value("a").toList();
    // The null item keeps its place as an invalid QVariant, so the positions after the conversion
    // match those in the JSON.
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0], QVariant(1.0));
    EXPECT_EQ(a[1], QVariant(QString("x")));
    EXPECT_FALSE(a[2].isValid());
    EXPECT_EQ(map.value("b").toMap().value("c"), QVariant(true));
}
