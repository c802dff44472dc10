/*
 * Checks how SVG icons are recoloured for an accent colour and a light or dark scheme, then checks
 * the icon catalogue itself. One test feeds plain text to the replacement; others write small SVG
 * files into a temporary directory, wrap them in icons and read back pixels while the process-wide
 * accent and scheme change under them. Icons made before a change must show it afterwards. The
 * catalogue tests go through the pictures in the resources and compare their paths, colours and
 * groups with fixed expectations.
 */
#include "gsvgiconengine.h"
#include "iconcatalogue.h"
#include "svgicon.h"
#include "testsupporttheme.h"
#include "widgetresources.h"

#include <QDirIterator>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One flat colour over the whole picture, so that a single pixel tells which replacement took
// place.
QByteArray solidSvg(const char *colour)
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" "
                      "viewBox=\"0 0 8 8\"><rect width=\"8\" height=\"8\" fill=\"")
        + colour + "\"/></svg>";
}

QColor centreColour(const QIcon &icon, QIcon::Mode mode = QIcon::Normal)
{
    const QImage image = icon.pixmap(QSize(16, 16), mode).toImage();
    return image.pixelColor(8, 8);
}

QSet<QString> coloursIn(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty set, which catalogueColours() reports as a mismatch, since
    // its rows each expect at least one colour.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QSet<QString> colours;
    // Takes hex digits of any number and case, so a colour in an unexpected spelling is collected
    // too and not passed over.
    static const QRegularExpression colour(QStringLiteral("#[0-9A-Fa-f]+"));
    for (auto it = colour.globalMatch(text); it.hasNext();)
        colours.insert(it.next().captured());
    return colours;
}

} // namespace

// The accent colour and the scheme are process-wide, so the functions run in declaration order.
class TestSvgIconEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recolored_data();
    void recolored();
    void lightBeforeAccent();
    void accentAndSchemeSwitch();
    void asStoredIgnoresScheme();
    void darkVariant();
    void disabledHalvesAlpha();
    void cloneAndSizes();
    void unreadableFile();
    void catalogueLoads();
    void catalogueColours_data();
    void catalogueColours();
    void catalogueGroups();
    void cleanupTestCase();

private:
    QString write(const QString &name, const QByteArray &content);
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestSvgIconEngine::initTestCase()
{
    initWidgetResources();
    initWidgetResources();
    // A failure here ends the run before any test needs the directory, as Qt Test runs no test
    // functions once initTestCase() has failed.
    QVERIFY(m_dir.isValid());
    SWITCH_SCHEME(false);
}

// A failed check returns from its test at once and can skip the switch back to light at its end;
// this restores the light scheme in any case.
void TestSvgIconEngine::cleanupTestCase()
{
    switchColorScheme(false);
}

// Writes a file under the temporary directory and returns its path; an existing name, such as
// accent.svg in two tests, is replaced. Qt Test's check macros leave with a bare return and so do
// not fit a function with a result, hence qFatal(). The file is closed on return, before the
// caller reads it.
QString TestSvgIconEngine::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    // Names may carry a subdirectory, as in group-colored/error.svg, which QFile would not create.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestSvgIconEngine::recolored_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QByteArray>("accent");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray accent("#1b601d");
    // The accent before any is set is the colour the pictures already use, so replacing it changes
    // nothing.
    const QByteArray unset("#301466");
    QTest::newRow("accent, light") << QByteArray("#301466 #fff") << false << accent
                                   << QByteArray("#1b601d #fff");
    QTest::newRow("accent, dark") << QByteArray("#301466 #fff") << true << accent
                                  << QByteArray("#e0e0e0 #494949");
    QTest::newRow("accent unset, light") << QByteArray("#301466") << false << unset
                                         << QByteArray("#301466");
    QTest::newRow("black, dark") << QByteArray("#0f0f0f") << true << accent << QByteArray("#f7f7f7");
    QTest::newRow("black, light") << QByteArray("#0f0f0f") << false << accent << QByteArray("#0f0f0f");
    QTest::newRow("grey both, dark") << QByteArray("#797979") << true << accent << QByteArray("#797979");
    // Each pair trades places, so the text must be replaced in a single pass: a second one over
    // the result would turn #f7f7f7 back into #0f0f0f.
    QTest::newRow("swap, dark") << QByteArray("#0f0f0f;#f7f7f7;#58595b;#bcbec0") << true << accent
                                << QByteArray("#f7f7f7;#0f0f0f;#bcbec0;#58595b");
    QTest::newRow("near twins, dark") << QByteArray("#5333b5 #5333b6") << true << accent
                                      << QByteArray("#beb2df #7762b8");
    // The result #58595b is itself a source colour; replaced once more it would become #bcbec0.
    QTest::newRow("three digits, dark") << QByteArray("#444") << true << accent << QByteArray("#58595b");
    QTest::newRow("six-digit white, light") << QByteArray("#ffffff") << false << accent
                                            << QByteArray("#ffffff");
    // Matching works on the text: #fff is found at the start of #ffffff and replaced, and the
    // remaining three digits stay behind it.
    QTest::newRow("six-digit white, dark") << QByteArray("#ffffff") << true << accent
                                           << QByteArray("#494949fff");
    // Matching heeds case, so the lower-case palette entries do not find these.
    QTest::newRow("upper case, dark") << QByteArray("#FFF #0F0F0F") << true << accent
                                      << QByteArray("#FFF #0F0F0F");
    QTest::newRow("placeholder, light") << QByteArray("<ACCENT-COLOR>") << false << accent
                                        << QByteArray("#1b601d");
    // The placeholder is filled in for the light scheme alone.
    QTest::newRow("placeholder, dark") << QByteArray("<ACCENT-COLOR>") << true << accent
                                       << QByteArray("<ACCENT-COLOR>");
    // An accent that is itself a palette colour must not be recoloured again.
    QTest::newRow("palette accent, light") << QByteArray("#301466") << false << QByteArray("#0f0f0f")
                                           << QByteArray("#0f0f0f");
    QTest::newRow("other colours") << QByteArray("#123456") << true << accent << QByteArray("#123456");
}

// Scheme and accent are passed in, so these rows neither depend on the process-wide settings nor
// change them.
void TestSvgIconEngine::recolored()
{
    QFETCH(QByteArray, source);
    QFETCH(bool, dark);
    QFETCH(QByteArray, accent);
    QTEST(GSvgIconEngine::recolored(source, dark, accent), "expected");
}

void TestSvgIconEngine::lightBeforeAccent()
{
    // Holds only while nothing has called setAccentColor(), so this test must stay ahead of
    // accentAndSchemeSwitch().
    QCOMPARE(GSvgIconEngine::accentColor(), QByteArray("#301466"));
    const QIcon icon = svgIcon(write("accent.svg", solidSvg("#301466")));
    QCOMPARE(centreColour(icon), QColor("#301466"));
}

void TestSvgIconEngine::accentAndSchemeSwitch()
{
    const QString path = write("accent.svg", solidSvg("#301466"));
    // Two icons on one file, to show that a change reaches both and not just the first one drawn.
    // All three icons are created before the accent is set.
    const QIcon first = svgIcon(path);
    const QIcon second = svgIcon(path);
    const QIcon black = svgIcon(write("black.svg", solidSvg("#0f0f0f")));

    GSvgIconEngine::setAccentColor("#1b601d");
    QCOMPARE(centreColour(first), QColor("#1b601d"));
    QCOMPARE(centreColour(second), QColor("#1b601d"));

    SWITCH_SCHEME(true);
    QCOMPARE(centreColour(first), QColor("#e0e0e0"));
    QCOMPARE(centreColour(second), QColor("#e0e0e0"));
    QCOMPARE(centreColour(black), QColor("#f7f7f7"));
    // The accent is not used in dark mode.
    GSvgIconEngine::setAccentColor("#123456");
    QCOMPARE(centreColour(first), QColor("#e0e0e0"));

    SWITCH_SCHEME(false);
    // The accent given in dark mode was kept and shows once the scheme is light again.
    QCOMPARE(centreColour(first), QColor("#123456"));
    QCOMPARE(centreColour(black), QColor("#0f0f0f"));
    GSvgIconEngine::setAccentColor("#1b601d");
    QCOMPARE(centreColour(second), QColor("#1b601d"));
}

void TestSvgIconEngine::asStoredIgnoresScheme()
{
    // The "-colored" ending of the directory keeps the file as stored; recoloured, #0f0f0f would
    // turn into #f7f7f7 in the dark scheme.
    const QIcon icon = svgIcon(write("group-colored/error.svg", solidSvg("#0f0f0f")));
    QCOMPARE(centreColour(icon), QColor("#0f0f0f"));
    SWITCH_SCHEME(true);
    QCOMPARE(centreColour(icon), QColor("#0f0f0f"));
    SWITCH_SCHEME(false);
    QCOMPARE(centreColour(icon), QColor("#0f0f0f"));
}

void TestSvgIconEngine::darkVariant()
{
    const QString path = write("approved.svg", solidSvg("#0f0f0f"));
    // Found by its name beside approved.svg; its path is not handed to an icon.
    write("approved-dark.svg", solidSvg("#0f0f0f"));
    const QIcon icon = svgIcon(path);
    QCOMPARE(centreColour(icon), QColor("#0f0f0f"));
    SWITCH_SCHEME(true);
    // The hand-made dark file is shown as it is, not recoloured to #f7f7f7.
    QCOMPARE(centreColour(icon), QColor("#0f0f0f"));

    // No dark file lies beside this one, so recolouring applies.
    const QIcon recoloured = svgIcon(write("plain.svg", solidSvg("#0f0f0f")));
    QCOMPARE(centreColour(recoloured), QColor("#f7f7f7"));
    SWITCH_SCHEME(false);
}

void TestSvgIconEngine::disabledHalvesAlpha()
{
    const QIcon icon = svgIcon(write("black.svg", solidSvg("#0f0f0f")));
    const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    QCOMPARE(disabled.size(), normal.size());
    for (int y = 0; y < normal.height(); y += 3) {
        for (int x = 0; x < normal.width(); x += 3) {
            // Alpha 255 halves to 127 in whole numbers; the tolerance of 2 takes up rounding in
            // the painting.
            const int expected = normal.pixelColor(x, y).alpha() / 2;
            QVERIFY(qAbs(disabled.pixelColor(x, y).alpha() - expected) <= 2);
        }
    }
    // Shows that the comparison above was made on an opaque picture: two empty images would pass
    // it as well.
    QCOMPARE(normal.pixelColor(8, 8).alpha(), 255);
}

void TestSvgIconEngine::cloneAndSizes()
{
    const QString path = write("wide-colored.svg",
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                               "<rect width=\"20\" height=\"10\" fill=\"#e44142\"/></svg>");
    GSvgIconEngine engine(path);
    QCOMPARE(engine.kind(), GSvgIconEngine::AsStored);
    QCOMPARE(engine.availableSizes(QIcon::Disabled, QIcon::On), QList<QSize>{QSize(20, 10)});
    std::unique_ptr<QIconEngine> copy(engine.clone());
    const QImage a = engine.pixmap(QSize(20, 10), QIcon::Normal, QIcon::Off).toImage();
    const QImage b = copy->pixmap(QSize(20, 10), QIcon::Normal, QIcon::Off).toImage();
    QCOMPARE(a, b);
    QCOMPARE(a.pixelColor(10, 5), QColor("#e44142"));

    // Keeps the aspect ratio: a square target leaves bands above and below.
    const QImage square = engine.pixmap(QSize(20, 20), QIcon::Normal, QIcon::Off).toImage();
    // The 20 x 10 picture fills rows 5 to 14 of the square, so row 1 is in the upper band and row
    // 10 inside the picture.
    QCOMPARE(square.pixelColor(10, 1).alpha(), 0);
    QCOMPARE(square.pixelColor(10, 10), QColor("#e44142"));

    const QPixmap intrinsic = pixmapFromIcon(svgIcon(path));
    QCOMPARE(intrinsic.size(), QSize(20, 10));
    QVERIFY(pixmapFromIcon(QIcon()).isNull());
}

void TestSvgIconEngine::unreadableFile()
{
    const QIcon icon = svgIcon(m_dir.filePath("absent.svg"));
    // The icon exists although its file does not; it just draws nothing, in either scheme.
    QVERIFY(!icon.isNull());
    QCOMPARE(centreColour(icon).alpha(), 0);
    SWITCH_SCHEME(true);
    QCOMPARE(centreColour(icon).alpha(), 0);
    SWITCH_SCHEME(false);
}

void TestSvgIconEngine::catalogueLoads()
{
    const QStringList paths = TovIcons::all();
    QSet<QString> catalogued;
    for (const QString &path : paths) {
        QVERIFY2(path.startsWith(QLatin1String(":tov_icons/")), qPrintable(path));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QSvgRenderer renderer(path);
        QVERIFY2(renderer.isValid(), qPrintable(path));
        QVERIFY2(!renderer.defaultSize().isEmpty(), qPrintable(path));
        QVERIFY2(!svgIcon(path).pixmap(QSize(24, 24)).isNull(), qPrintable(path));
        QString slashed = path;
        // The catalogue writes ":tov_icons/...", while the directory iterator below returns
        // ":/tov_icons/...". Both spellings must open the same content, and the slashed one is
        // stored for the later lookup.
        slashed.insert(1, QLatin1Char('/'));
        QFile a(path), b(slashed);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
        catalogued.insert(slashed);
    }
    // A path listed twice would collapse in the set and make it smaller than the list.
    QCOMPARE(catalogued.size(), paths.size());
    // The other direction: a file among the resources that the catalogue does not list fails here.
    for (QDirIterator it(QStringLiteral(":/tov_icons"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        QVERIFY2(catalogued.contains(file), qPrintable(file));
    }
    QCOMPARE(svgIcon(TovIcons::SmallApproved).isNull(), false);
}

// The sets name the colours in the files as stored, before any recolouring; order and repetition
// do not count.
void TestSvgIconEngine::catalogueColours_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("colours");
    const QStringList accentWhite{"#301466", "#fff"};
    const QStringList black{"#0f0f0f"};
    QTest::newRow("critical") << TovIcons::MessageBoxCritical << QStringList{"#b62b2f", "#e44142", "#fff"};
    QTest::newRow("info") << TovIcons::MessageBoxInfo << QStringList{"#07395b", "#3e6989", "#fff"};
    QTest::newRow("question") << TovIcons::MessageBoxQuestion << QStringList{"#07395b", "#3e6989", "#fff"};
    QTest::newRow("warning") << TovIcons::MessageBoxWarning << QStringList{"#806848", "#f3d77d"};
    QTest::newRow("c-error") << TovIcons::SmallColoredError << QStringList{"#b62b2f", "#e44142", "#fff"};
    QTest::newRow("c-info") << TovIcons::SmallColoredInfo << QStringList{"#3e6989", "#c1e8f5"};
    QTest::newRow("c-warning") << TovIcons::SmallColoredWarning << QStringList{"#58595b", "#f3d77d"};
    QTest::newRow("clear") << TovIcons::SmallClear << black;
    QTest::newRow("folder") << TovIcons::SmallFolder << accentWhite;
    QTest::newRow("minus") << TovIcons::SmallMinus << accentWhite;
    QTest::newRow("plus") << TovIcons::SmallPlus << accentWhite;
    QTest::newRow("spinner") << TovIcons::SmallSpinner18 << QStringList{"#797979"};
    QTest::newRow("zoom-1") << TovIcons::SmallZoomOne << black;
    QTest::newRow("zoom-fit") << TovIcons::SmallZoomFit << black;
    QTest::newRow("zoom-minus") << TovIcons::SmallZoomMinus << black;
    QTest::newRow("zoom-plus") << TovIcons::SmallZoomPlus << black;
    const QStringList toolbar{TovIcons::ToolbarAddCircle, TovIcons::ToolbarAddPolygon,
                              TovIcons::ToolbarAddRectangle, TovIcons::ToolbarCopy,
                              TovIcons::ToolbarDelete, TovIcons::ToolbarFlipHorizontal,
                              TovIcons::ToolbarFlipVertical, TovIcons::ToolbarMagicWand,
                              TovIcons::ToolbarPaste, TovIcons::ToolbarAddSprite,
                              TovIcons::ToolbarCloneSprite, TovIcons::ToolbarPublishDocument,
                              TovIcons::ToolbarRemoveSprite, TovIcons::ToolbarComments,
                              TovIcons::ToolbarNew, TovIcons::ToolbarOpen,
                              TovIcons::ToolbarTutorials, TovIcons::ToolbarSave};
    for (const QString &path : toolbar)
        QTest::newRow(qPrintable(QFileInfo(path).baseName())) << path << accentWhite;
    QTest::newRow("rotate") << TovIcons::ToolbarRotate << QStringList{"#301466"};
    QTest::newRow("missing") << TovIcons::TreeMissing << QStringList{"#e44142"};
}

void TestSvgIconEngine::catalogueColours()
{
    QFETCH(QString, path);
    QFETCH(QStringList, colours);
    QCOMPARE(coloursIn(path), QSet<QString>(colours.begin(), colours.end()));
}

// Every picture of the catalogue, the unused ones included: the groups' sizes, colours only from
// the source palette spelled as it spells them, and dark variants beside their light pictures.
void TestSvgIconEngine::catalogueGroups()
{
    // Spelling counts: #FFF and #ffffff are white too but are refused here, and recolored_data()
    // shows that neither is replaced the way #fff is.
    const QStringList palette{"#301466", "#154628", "#217142", "#3b9544", "#6da961", "#a2d076", "#b62b2f",
                              "#e44142", "#07395b", "#3e6989", "#c1e8f5", "#806848", "#f3d77d", "#f9f67d",
                              "#0f0f0f", "#444",    "#58595b", "#797979", "#bcbec0", "#f7f7f7", "#fff",
                              "#8b8bf7", "#cd9686", "#e6cbc3", "#38237d", "#5333b5", "#5333b6", "#a798d9"};
    // Compared as a whole, so a group that appears, vanishes or changes size fails; a new picture
    // needs its count raised here.
    const QHash<QString, int> expected{{"messagebox", 4}, {"small", 34},   {"small-colored", 6},
                                       {"toolbar", 53},   {"toolbar-colored", 12}, {"tree", 12},
                                       {"player-controls", 4}};
    QHash<QString, int> groups;
    int darkVariants = 0;
    const QStringList paths = TovIcons::all();
    for (const QString &path : paths) {
        // For ":tov_icons/small/name.svg" part 0 is ":tov_icons" and part 1 is the group, "small".
        const QString group = path.section(QLatin1Char('/'), 1, 1);
        ++groups[group];
        for (const QString &colour : coloursIn(path))
            QVERIFY2(palette.contains(colour), qPrintable(path + QLatin1Char(' ') + colour));
        if (path.endsWith(QLatin1String("-dark.svg"))) {
            ++darkVariants;
            QCOMPARE(group, QString("small"));
            // replace() changes the string in place, so it works on a copy of the constant path.
            QVERIFY2(paths.contains(QString(path).replace("-dark.svg", ".svg")), qPrintable(path));
        }
    }
    QCOMPARE(groups, expected);
    QCOMPARE(darkVariants, 4);
}

QTEST_MAIN(TestSvgIconEngine)
#include "tst_svgiconengine.moc"
