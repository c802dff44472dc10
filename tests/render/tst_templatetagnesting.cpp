#include "templatetagnesting.h"

#include <grantlee_templates.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// The nesting the publisher refuses is counted from the text before the engine parses it, so the
// count must see the tags the engine's lexer sees: every row is also rendered by the engine,
// whose output shows which of its tags were tags.
class TestTemplateTagNesting : public QObject
{
    Q_OBJECT

private slots:
    void depthAndEngineAgree_data();
    void depthAndEngineAgree();
    void bodilessTagsNeedNoEnd_data();
    void bodilessTagsNeedNoEnd();
    void randomTemplates_data();
    void randomTemplates();
    void tokensAsTheEngineLexes_data();
    void tokensAsTheEngineLexes();

private:
    QTemporaryDir m_plugins;
};

namespace {

const QString engineError = QStringLiteral("<engine error>");

// The engine with smart trim, as the publisher sets it up (without it a line break after "%",
// "}" or "#" in a tag turns the rest of the text into text, and the count finds more tags than
// the engine), over a context of a true x, a one-entry list and a text; the rendered text, or
// engineError.
QString rendered(const QString &text)
{
    Grantlee::Engine engine;
    engine.setSmartTrimEnabled(true);
    const Grantlee::Template compiled = engine.newTemplate(text, QStringLiteral("probe"));
    if (compiled->error())
        return engineError;
    Grantlee::Context context;
    context.insert(QStringLiteral("x"), true);
    context.insert(QStringLiteral("one"), QVariantList{1});
    context.insert(QStringLiteral("v"), QStringLiteral("V"));
    const QString output = compiled->render(&context);
    return compiled->error() ? engineError : output;
}

QString withoutSpace(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

QString repeated(const QString &text, int times)
{
    return text.repeated(times);
}

} // namespace

void TestTemplateTagNesting::depthAndEngineAgree_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("output");

    QTest::newRow("text") << "plain { text } with % and #" << 0 << "plain { text } with % and #";
    QTest::newRow("one block") << "{% if x %}a{% endif %}" << 1 << "a";
    QTest::newRow("nested") << "{% if x %}{% for i in one %}{% with v as w %}{{ w }}{% endwith %}{% endfor %}{% endif %}"
                            << 3 << "V";
    QTest::newRow("siblings") << "{% if x %}a{% endif %}{% if x %}b{% endif %}" << 1 << "ab";
    QTest::newRow("dividers") << "{% if x %}a{% elif x %}b{% else %}c{% endif %}{% for i in one %}d{% empty %}e{% endfor %}"
                              << 1 << "ad";
    // Bodiless tags never pile up, however many a file holds.
    QTest::newRow("bodiless at top") << repeated("{% firstof v %}{% cycle 'c' 'c' %}", 3000) << 0 << repeated("Vc", 3000);
    QTest::newRow("bodiless inside") << "{% if x %}{% templatetag openblock %}{% widthratio 1 1 1 %}{% endif %}" << 1
                                     << "{%1";
    // What the comment tag encloses is skipped, not parsed: unbalanced tags in it count nothing.
    QTest::newRow("comment tag") << "{% comment %}{% if x %}{% if x %}{% endcomment %}a" << 0 << "a";
    QTest::newRow("comment tag with note") << "{% comment why %}{% for %}{% endcomment %}a" << 0 << "a";
    QTest::newRow("comment tag ends only alone") << "{% comment %}{% endcomment x %}{% if x %}{% endcomment %}a"
                                                 << 0 << "a";
    // An end tag that the engine does not see must not close anything.
    QTest::newRow("end in comment") << "{% if x %}{# {% endif %} #}{% if x %}a{% endif %}{% endif %}" << 2 << "a";
    QTest::newRow("end in variable") << "{% if x %}{{ '{% endif %}' }}{% if x %}a{% endif %}{% endif %}" << 2
                                     << "{% endif %}a";
    QTest::newRow("open in variable") << "{{ '{% if x %}' }}a" << 0 << "{% if x %}a";
    // "{{%" and "{{#" open their tag at the second brace.
    QTest::newRow("brace before block") << "{{% if x %}a{% endif %}" << 1 << "{a";
    QTest::newRow("brace before comment") << "{% if x %}{{# {% endif %} #}{% if x %}a{% endif %}{% endif %}" << 2
                                          << "{a";
    QTest::newRow("three braces") << "{{{% if x %}a{% endif %}" << 0 << "{{{% if x %}a{% endif %}";
    // A tag still open at the end of the text turns all of the rest into text.
    QTest::newRow("unclosed variable") << "{{ v }a{% if x %}{% if x %}b{% endif %}{% endif %}" << 0
                                       << "{{ v }a{% if x %}{% if x %}b{% endif %}{% endif %}";
    QTest::newRow("unclosed block") << "a{% if x" << 0 << "a{% if x";
    // A line break turns the tag begun so far into text, and lexing goes on after it.
    QTest::newRow("break in block") << "{% if x\n{% if x %}a{% endif %}" << 1 << "{% if x\na";
    QTest::newRow("break in comment") << "{# {% if x %}\n{% if x %}a{% endif %}" << 1 << "{# {% if x %}\na";
    QTest::newRow("break hides end") << "{% if x %}{# {% endif %}\n{% if x %}a{% endif %}{% endif %}" << 2
                                     << "{# {% endif %}\na";
    QTest::newRow("break before brace") << "{% if x %\n}{% if x %}a{% endif %}" << 1 << "{% if x %\n}a";
    QTest::newRow("break in variable") << "{{ '{% endif %}'\n{% if x %}a{% endif %}" << 1
                                       << "{{ '{% endif %}'\na";
    // A close character followed by anything but a brace takes that character into the tag.
    QTest::newRow("double percent") << "{% if x %%}a{% endif %}b{% endif %}" << 1 << engineError;
    QTest::newRow("double hash") << "{% if x %}{# ##}{% endif %}#}a{% endif %}" << 1 << "a";
    QTest::newRow("spaces and tabs") << "{%\tif  x\t%}a{%  endif\t%}" << 1 << "a";
    QTest::newRow("words after end") << "{% if x %}a{% endif junk %}" << 1 << "a";
    // A tag whose end tag appears nowhere opens nothing: the engine takes it without a body, or
    // stops at it with an error.
    QTest::newRow("tab in name") << "{% if\tx %}{% endif %}" << 0 << engineError;
    QTest::newRow("unknown tags") << "{% frobnicate %}{% frobnicate %}" << 0 << engineError;
    QTest::newRow("stray ends") << "{% endif %}{% endfor %}" << 0 << engineError;
    QTest::newRow("never closed") << repeated("{% if x %}", 5) << 0 << engineError;
    QTest::newRow("l10n_filesize in a loop") << "{% load grantlee_i18ntags %}{% for i in one %}"
                                                    + repeated("{% l10n_filesize 2048 %}", 1000) + "{% endfor %}"
                                             << 1 << repeated("2.05 kB", 1000);
    // Counted as deep as they could be: tags the engine refuses.
    QTest::newRow("end closes skipped") << "{% for i in one %}{% if x %}a{% endfor %}{% if x %}b{% endif %}" << 2
                                        << engineError;
    QTest::newRow("opened before its end") << "{% if x %}{% if x %}a{% endif %}" << 2 << engineError;
    // Each "not" of an if expression is one more level of the engine's expression parser.
    QTest::newRow("not") << "{% if not not x %}a{% endif %}" << 3 << "a";
    QTest::newRow("not in elif") << "{% if not x %}a{% elif not not not x %}b{% else %}c{% endif %}" << 4 << "c";
    // Each binary operator is one more level of evaluating and freeing the expression.
    QTest::newRow("not and or") << "{% if x and not x or not not x %}a{% endif %}" << 6 << "a";
    QTest::newRow("operators") << "{% if x == x and x != 1 or 2 > 1 and 1 < 2 or 2 >= 2 or 1 <= 1 %}a{% endif %}" << 12 << "a";
    QTest::newRow("not in") << "{% if 'z' not in v %}a{% endif %}" << 2 << "a";
    QTest::newRow("in elif") << "{% if not x %}a{% elif x or x or x %}b{% endif %}" << 3 << "b";
    QTest::newRow("without end") << "{% if x or x or x or x %}a" << 3 << engineError;
    QTest::newRow("quoted not") << "{% if 'not' %}a{% endif %}" << 1 << "a";
    // The engine's lexer takes the character after "{{" into the variable tag, so "{{}}{# }}"
    // is one tag and the comment tag ends at its end tag.
    QTest::newRow("empty variable in comment") << "{% comment %}{{}}{# }}{% endcomment %} #}" + repeated("{% if x %}", 7) + "a"
                                                      + repeated("{% endif %}", 7)
                                               << 7 << " #}a";
    // Extends parses the rest of its template inside itself.
    QTest::newRow("extends") << "{% extends 'absent.txt' %}{% block b %}{% if x %}a{% endif %}{% endblock %}" << 3 << engineError;
    const int deep = 1000;
    QTest::newRow("deep") << repeated("{% if x %}", deep) + "a" + repeated("{% endif %}", deep) << deep << "a";
}

void TestTemplateTagNesting::depthAndEngineAgree()
{
    QFETCH(QString, text);
    QFETCH(int, depth);
    QFETCH(QString, output);

    QCOMPARE(TemplateTagNesting::deepest(text), depth);
    QCOMPARE(rendered(text), output);
}

void TestTemplateTagNesting::bodilessTagsNeedNoEnd_data()
{
    QTest::addColumn<QString>("text");

    // Each tag left out of the count, used without an end tag: the engine parses it, so it
    // opens no block. (The i18n tags come from a library a template loads.)
    const QString i18n = QStringLiteral("{% load grantlee_i18ntags %}");
    QTest::newRow("cycle") << "{% cycle 'a' 'b' %}";
    QTest::newRow("debug") << "{% debug %}";
    QTest::newRow("firstof") << "{% firstof v %}";
    QTest::newRow("include") << "{% include 'absent.txt' %}";
    QTest::newRow("load") << "{% load grantlee_defaulttags %}";
    QTest::newRow("media_finder") << "{% media_finder 'a.png' %}";
    QTest::newRow("now") << "{% now \"yyyy\" %}";
    QTest::newRow("regroup") << "{% regroup one by x as g %}";
    QTest::newRow("templatetag") << "{% templatetag openblock %}";
    QTest::newRow("widthratio") << "{% widthratio 1 2 3 %}";
    QTest::newRow("i18n") << i18n + "{% i18n 'a' %}";
    QTest::newRow("i18n_var") << i18n + "{% i18n_var 'a' as b %}";
    QTest::newRow("i18nc") << i18n + "{% i18nc 'c' 'a' %}";
    QTest::newRow("i18nc_var") << i18n + "{% i18nc_var 'c' 'a' as b %}";
    QTest::newRow("i18np") << i18n + "{% i18np 'a' 'as' 1 %}";
    QTest::newRow("i18np_var") << i18n + "{% i18np_var 'a' 'as' 1 as b %}";
    QTest::newRow("i18ncp") << i18n + "{% i18ncp 'c' 'a' 'as' 1 %}";
    QTest::newRow("i18ncp_var") << i18n + "{% i18ncp_var 'c' 'a' 'as' 1 as b %}";
    QTest::newRow("l10n_money") << i18n + "{% l10n_money 1 'EUR' %}";
    QTest::newRow("l10n_money_var") << i18n + "{% l10n_money_var 1 'EUR' as b %}";
}

void TestTemplateTagNesting::bodilessTagsNeedNoEnd()
{
    QFETCH(QString, text);

    Grantlee::Engine engine;
    const Grantlee::Template compiled = engine.newTemplate(text, QStringLiteral("probe"));
    QVERIFY2(!compiled->error(), qPrintable(compiled->errorString()));
    QCOMPARE(TemplateTagNesting::deepest(text), 0);
    QCOMPARE(TemplateTagNesting::deepest("{% if x %}" + text + "{% endif %}"), 1);
}

namespace {

// A valid template with noise the engine must read as text or skip, built with the output the
// engine renders for it and the nesting the count must find.
class RandomTemplate
{
public:
    explicit RandomTemplate(quint32 seed) : m_random(seed) {}

    void build(int pieces)
    {
        for (int i = 0; i < pieces; ++i)
            piece(0);
    }

    QString text;
    QString output;
    int depth = 0;

private:
    int pick(int count) { return int(m_random.bounded(count)); }

    void add(const QString &piece, const QString &shown)
    {
        text += piece;
        output += shown;
    }

    void piece(int level)
    {
        static const QStringList plain = {"a", "b c", "%}", "}}", "#}", "} {x", "% }", "100%", "#", "}", "\n"};
        // Self-contained: read as text or skipped by the engine, tags inside included.
        static const QList<QPair<QString, QString>> noise = {
            {"{{ v }}", "V"},
            {"{{ '{% endif %}' }}", "{% endif %}"},
            {"{{ '{% if x %}' }}", "{% if x %}"},
            {"{# {% endif %} #}", ""},
            {"{# {% if x %}{% for %} #}", ""},
            {"{# ##}{% endif %}#}", ""},
            {"{% comment %}{% if x %}{% endfor %}{% endcomment x %}{% endcomment %}", ""},
            {"{% if x\n", "{% if x\n"},
            {"{# {% endif %}\n", "{# {% endif %}\n"},
            {"{{ '{% endif %}'\n", "{{ '{% endif %}'\n"},
            {"{% endif %\n}", "{% endif %\n}"},
            {"{{%}}\n", "{{%}}\n"},
            // (Smart trim drops the brace when the rest of its line is tags and blanks.)
            {"{{# {% endif %} #}!", "{!"},
            {"{% firstof v %}", "V"},
            {"{% cycle 'c' 'c' %}", "c"},
            {"{% templatetag openblock %}", "{%"},
            {"{% widthratio 1 1 1 %}", "1"},
            {"{% load grantlee_i18ntags %}{% l10n_filesize 2048 %}", "2.05 kB"},
            {"{% comment %}{{}}{# }}{% endcomment %}", ""},
        };
        const int choice = pick(level >= 8 ? 2 : 4);
        if (choice == 0) {
            const QString &shown = plain.at(pick(plain.size()));
            add(shown, shown);
            return;
        }
        if (choice == 1) {
            const auto &entry = noise.at(pick(noise.size()));
            add(entry.first, entry.second);
            return;
        }
        block(level + 1);
    }

    void body(int level, int pieces)
    {
        for (int i = 0; i < pieces; ++i)
            piece(level);
    }

    void block(int level)
    {
        static const QStringList ifOpeners = {"{% if x %}", "{%if x%}", "{%\tif x\t%}", "{%  if  x  %}", "!{{% if x %}"};
        static const QStringList ifClosers = {"{% endif %}", "{%endif%}", "{% endif junk %}", "{%\tendif %}"};
        static const QStringList kinds = {"if", "not", "for", "with", "spaceless", "autoescape", "ifequal", "range", "block", "filter"};
        const QString kind = kinds.at(pick(kinds.size()));
        const int pieces = pick(4);
        int levelHere = level;
        QString bodyText;
        QString bodyOutput;
        const auto inner = [&] {
            const QString beforeText = text;
            const QString beforeOutput = output;
            text.clear();
            output.clear();
            body(level, pieces);
            bodyText = text;
            bodyOutput = output;
            text = beforeText;
            output = beforeOutput;
        };
        inner();
        if (kind == "if") {
            const QString opener = ifOpeners.at(pick(ifOpeners.size()));
            add(opener + bodyText + "{% else %}b" + ifClosers.at(pick(ifClosers.size())),
                (opener.startsWith("!") ? "!{" : "") + bodyOutput);
        } else if (kind == "not") {
            const int nots = 2 * (1 + pick(3));
            levelHere += nots;
            add("{% if " + QString("not ").repeated(nots) + "x %}" + bodyText + "{% endif %}", bodyOutput);
        } else if (kind == "for") {
            add("{% for i in one %}" + bodyText + "{% empty %}e{% endfor %}", bodyOutput);
        } else if (kind == "with") {
            add("{% with v as w %}" + bodyText + "{% endwith %}", bodyOutput);
        } else if (kind == "spaceless") {
            add("{% spaceless %}" + bodyText + "{% endspaceless %}", bodyOutput.trimmed());
        } else if (kind == "autoescape") {
            add("{% autoescape off %}" + bodyText + "{% endautoescape %}", bodyOutput);
        } else if (kind == "ifequal") {
            add("{% ifequal v 'V' %}" + bodyText + "{% else %}b{% endifequal %}", bodyOutput);
        } else if (kind == "range") {
            add("{% range 1 as r %}" + bodyText + "{% endrange %}", bodyOutput);
        } else if (kind == "block") {
            add(QString("{% block b%1 %}").arg(m_blocks) + bodyText + "{% endblock %}", bodyOutput);
            ++m_blocks;
        } else {
            add("{% filter lower %}" + bodyText + "{% endfilter %}", bodyOutput.toLower());
        }
        depth = std::max(depth, levelHere);
    }

    QRandomGenerator m_random;
    int m_blocks = 0;
};

} // namespace

void TestTemplateTagNesting::randomTemplates_data()
{
    QTest::addColumn<quint32>("firstSeed");
    for (quint32 first = 0; first < 2000; first += 500)
        QTest::newRow(qPrintable(QString("seeds %1-%2").arg(first).arg(first + 499))) << first;
}

// Random nestings of the engine's block tags, spelt in every way the engine accepts, mixed with
// text that only looks like tags: the engine renders what the builder expects, so both agree on
// which tags are tags, and the count finds the builder's nesting.
void TestTemplateTagNesting::randomTemplates()
{
    QFETCH(quint32, firstSeed);
    for (quint32 seed = firstSeed; seed < firstSeed + 500; ++seed) {
        RandomTemplate made(seed);
        made.build(6);
        const QByteArray where = "seed " + QByteArray::number(seed) + ": " + made.text.toUtf8();
        // Smart trim takes away line breaks and blanks beside tags, nothing else.
        const QString output = rendered(made.text);
        if (withoutSpace(output) != withoutSpace(made.output)) {
            qWarning("%s", where.constData());
            QCOMPARE(output, made.output);
        }
        QVERIFY2(TemplateTagNesting::deepest(made.text) == made.depth, where.constData());
    }
}

namespace {

// A scripted tag that takes every token after it from the engine's parser and renders them as
// a JSON list of [type, content]: the engine's own lexer, seen from outside.
const QByteArray tokenDumpLibrary =
    "function DumpNode(text) { this.text = text; this.render = function(context) { return this.text; }; }\n"
    "function DumpFactory(tagContent, parser) {\n"
    "  var tokens = [];\n"
    "  while (parser.hasNextToken()) { var t = parser.takeNextToken(); tokens.push([t.tokenType, t.content]); }\n"
    "  return new Node(\"DumpNode\", JSON.stringify(tokens));\n"
    "}\n"
    "Library.addFactory(\"DumpFactory\", \"tokendump\");\n";

const QString dumpPrefix = QStringLiteral("{% load tokendump %}{% tokendump %}");

// Texts made of the characters the lexer decides on, in random order.
QString randomSoup(QRandomGenerator &random)
{
    static const QString alphabet = QStringLiteral("{{{}}}%%##\n  \tae");
    QString text;
    const int length = int(random.bounded(1, 40));
    for (int i = 0; i < length; ++i)
        text += alphabet.at(int(random.bounded(alphabet.size())));
    return text;
}

} // namespace

void TestTemplateTagNesting::tokensAsTheEngineLexes_data()
{
    QTest::addColumn<quint32>("firstSeed");
    QTest::addColumn<bool>("soup"); // random characters, or the random templates above
    for (quint32 first = 0; first < 20000; first += 5000)
        QTest::newRow(qPrintable(QString("soup %1-%2").arg(first).arg(first + 4999))) << first << true;
    QTest::newRow("templates 0-999") << quint32(0) << false;
}

// Every token the scan finds, text ones included, is the engine's token, in the same order.
void TestTemplateTagNesting::tokensAsTheEngineLexes()
{
    QFETCH(quint32, firstSeed);
    QFETCH(bool, soup);
    const QString folder = m_plugins.filePath("grantlee/5.3");
    QVERIFY(QDir().mkpath(folder));
    QFile library(folder + "/tokendump.qs");
    QVERIFY(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(library.write(tokenDumpLibrary) == tokenDumpLibrary.size());
    library.close();

    Grantlee::Engine engine;
    engine.addPluginPath(m_plugins.path());
    engine.addDefaultLibrary(QStringLiteral("grantlee_scriptabletags"));
    engine.setSmartTrimEnabled(true);
    const quint32 seeds = soup ? 5000 : 1000;
    for (quint32 seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        QString text;
        if (soup) {
            QRandomGenerator random(seed);
            text = randomSoup(random);
        } else {
            RandomTemplate made(seed);
            made.build(6);
            text = made.text;
        }
        const Grantlee::Template compiled = engine.newTemplate(dumpPrefix + text, QStringLiteral("probe"));
        QVERIFY2(!compiled->error(), qPrintable(compiled->errorString()));
        Grantlee::Context context;
        const QJsonArray dumped = QJsonDocument::fromJson(compiled->render(&context).toUtf8()).array();
        QList<TemplateTagNesting::Token> engineTokens;
        for (const QJsonValue &token : dumped) {
            const int type = token.toArray().at(0).toInt();
            const auto kind = type == Grantlee::TextToken       ? TemplateTagNesting::TokenKind::Text
                              : type == Grantlee::VariableToken ? TemplateTagNesting::TokenKind::Variable
                                                                : TemplateTagNesting::TokenKind::Block;
            engineTokens.append({kind, token.toArray().at(1).toString()});
        }
        // The scan reads the same text; what the dump tag takes starts after it.
        QList<TemplateTagNesting::Token> scanned = TemplateTagNesting::tokens(dumpPrefix + text);
        const qsizetype dump = scanned.indexOf(TemplateTagNesting::Token{TemplateTagNesting::TokenKind::Block, "tokendump"});
        QVERIFY(dump >= 0);
        scanned.remove(0, dump + 1);
        if (scanned != engineTokens) {
            QString shown;
            for (const auto &token : std::as_const(scanned))
                shown += QString("[%1 %2]").arg(int(token.kind)).arg(token.content);
            QFAIL(qPrintable(QString("seed %1: %2\nengine: %3\nscan: %4")
                                 .arg(seed)
                                 .arg(text, QString::fromUtf8(QJsonDocument(dumped).toJson(QJsonDocument::Compact)), shown)));
        }
    }
}

QTEST_GUILESS_MAIN(TestTemplateTagNesting)
#include "tst_templatetagnesting.moc"
