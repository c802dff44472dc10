/*
 * Checks the shared sprite image cache through its counters of decodes, entries looked at, entries
 * held and bytes held. The tests write small PNG files into a temporary folder, ask for them
 * through the cache or through elements in a model, and compare each counter with a reading taken
 * just before or with a total computed apart from the cache. Two tests replay random requests
 * against a plain list kept in step with the cache, so a wrong eviction shows up as a decode too
 * many or too few. The cache is one instance for the whole run: it is emptied before each row, and
 * a test that lowers its byte limit reads the old limit first and sets it again.
 */
#include "element.h"
#include "elementlistmodel.h"
#include "spriteimagecache.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Returns the path it was given, so a call can be nested where a path is expected. A file already
// at that path is replaced, which the changed-file test relies on.
QString writeImage(const QString &path, const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

// The file has to be open for its time to be set. ReadWrite opens it without emptying it, which
// WriteOnly alone would do. False means that the opening or the setting failed.
bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}
} // namespace

class TestSpriteImageCache : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test and each data row. Without it, entries left by an earlier
    // row would count in entryCount() and bytesHeld(), which some tests compare with exact values.
    void init() { SpriteImageCache::instance().clear(); }

    // Bodies and the tracer asking for the same file get the one decoded image and pixmap.
    void sameFileIsDecodedOnce()
    {
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("a.png")), QSize(20, 10), Qt::red);
        SpriteImageCache &cache = SpriteImageCache::instance();
        // Read before the elements exist, so a decode made while they are built or added to the
        // model is counted too.
        const int before = cache.decodeCount();
        ElementListModel model;
        auto *first = new Element(&model, QStringLiteral("one"), path);
        auto *second = new Element(&model, QStringLiteral("two"), path);
        model.appendRow(first);
        model.appendRow(second);
        QCOMPARE(cache.decodeCount(), before + 1);
        // Equal cache keys mean that both images share one block of pixel data. Two separate
        // decodes of the file would have equal pixels but different keys.
        QCOMPARE(first->image().cacheKey(), second->image().cacheKey());
        QCOMPARE(first->imageFrame(0).cacheKey(), first->image().cacheKey());
        QCOMPARE(first->pixmap().cacheKey(), second->imagePixmap(0).cacheKey());
        QCOMPARE(first->pixmap().size(), QSize(20, 10));
        // Still one decode: none of the image and pixmap getters above went back to the file.
        QCOMPARE(cache.decodeCount(), before + 1);
    }

    // A file written again is read again, told by its modification time or its size.
    void changedFileIsReadAgain_data()
    {
        QTest::addColumn<QSize>("newSize");
        QTest::addColumn<int>("secondsLater");
        QTest::newRow("newer, same size") << QSize(20, 10) << 10;
        // With 0 seconds the second write gets exactly the time of the first, so the time cannot
        // reveal the change and the size has to.
        QTest::newRow("other size, same time") << QSize(30, 12) << 0;
    }

    void changedFileIsReadAgain()
    {
        QFETCH(QSize, newSize);
        QFETCH(int, secondsLater);
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("a.png")), QSize(20, 10), Qt::red);
        // Times are set by hand, so the test needs no waiting and does not depend on how finely
        // the file system records them. The "newer" row ends up 90 seconds in the past (-100 +
        // 10).
        const QDateTime written = QDateTime::currentDateTime().addSecs(-100);
        QVERIFY(setModified(path, written));
        SpriteImageCache &cache = SpriteImageCache::instance();
        const QImage old = cache.image(path);
        QCOMPARE(old.pixelColor(0, 0), QColor(Qt::red));
        // Made from the old image before the file changes, so that the check below can tell
        // whether the new image is wrongly given the old pixmap.
        const QPixmap oldPixmap = cache.pixmap(old);
        const int decodes = cache.decodeCount();

        writeImage(path, newSize, Qt::blue);
        // Must follow the rewrite, since writing sets the time to now and would make both rows
        // look newer.
        QVERIFY(setModified(path, written.addSecs(secondsLater)));
        const QImage fresh = cache.image(path);
        QCOMPARE(cache.decodeCount(), decodes + 1);
        QCOMPARE(fresh.size(), newSize);
        QCOMPARE(fresh.pixelColor(0, 0), QColor(Qt::blue));
        QVERIFY(cache.pixmap(fresh).cacheKey() != oldPixmap.cacheKey());
        QCOMPARE(cache.pixmap(fresh).toImage().pixelColor(0, 0), QColor(Qt::blue));
        // Unchanged since: the new image is reused.
        QCOMPARE(cache.image(path).cacheKey(), fresh.cacheKey());
        QCOMPARE(cache.decodeCount(), decodes + 1);
    }

    // Over its limit the cache lets the least recently used file go; an unreadable one it never
    // keeps, and it says why.
    void boundedAndKeepsNoFailures()
    {
        QTemporaryDir dir;
        SpriteImageCache &cache = SpriteImageCache::instance();
        const qint64 limit = cache.byteLimit();
        const QString a = writeImage(dir.filePath(QStringLiteral("a.png")), QSize(100, 100), Qt::red);
        const QString b = writeImage(dir.filePath(QStringLiteral("b.png")), QSize(100, 100), Qt::green);
        // 40001 bytes: room for one decoded image of 100 * 100 * 4 = 40000 bytes, but not for two
        // (80000).
        cache.setByteLimit(100 * 100 * 4 + 1);
        cache.image(a);
        cache.image(b);
        QVERIFY(cache.bytesHeld() <= cache.byteLimit());
        const int decodes = cache.decodeCount();
        // b was used last, so it is still held and costs no decode. Asking for a afterwards costs
        // one, because b pushed it out.
        cache.image(b);
        QCOMPARE(cache.decodeCount(), decodes);
        cache.image(a);
        QCOMPARE(cache.decodeCount(), decodes + 1);
        cache.setByteLimit(limit);

        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        // Closing writes out the buffered text, so the cache finds the whole content on disk.
        file.close();
        QString reason;
        QVERIFY(cache.image(broken, &reason).isNull());
        QVERIFY(!reason.isEmpty());
        const int failed = cache.decodeCount();
        // Asked again, the broken file is tried again: the count goes up by one, which also shows
        // that failed attempts are counted. The reason argument may be left out.
        QVERIFY(cache.image(broken).isNull());
        QCOMPARE(cache.decodeCount(), failed + 1);
    }

    // A lookup goes to its own entry and an eviction to the least recently used one, however
    // many files the cache holds.
    void lookupAndEvictionTouchOneEntry_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("10") << 10;
        QTest::newRow("1000") << 1000;
    }

    void lookupAndEvictionTouchOneEntry()
    {
        QFETCH(int, files);
        QTemporaryDir dir;
        SpriteImageCache &cache = SpriteImageCache::instance();
        const qint64 limit = cache.byteLimit();
        QList<QImage> images;
        for (int i = 0; i < files; ++i) {
            const QString path = writeImage(dir.filePath(QStringLiteral("%1.png").arg(i)), QSize(2, 2), Qt::red);
            images.append(cache.image(path));
        }
        // Read after loading, so that only the pixmap lookups below are counted. Exactly one entry
        // per lookup is allowed: 1000 for 1000 files, where scanning a list from one end would
        // look at 1 + 2 + ... + 1000 = 500500.
        quint64 before = cache.entriesExamined();
        for (const QImage &image : std::as_const(images))
            QVERIFY(!cache.pixmap(image).isNull());
        QCOMPARE(cache.entriesExamined() - before, quint64(files));

        // Held to what the files hold now; each further file then pushes out one.
        cache.setByteLimit(cache.bytesHeld());
        before = cache.entriesExamined();
        // At 4 bytes a pixel, an old entry costs 2 * 2 * 4 = 16 bytes for its image and 16 for its
        // pixmap. A new 4 by 2 image costs the same 32, so one eviction makes room for it.
        for (int i = 0; i < files; ++i)
            cache.image(writeImage(dir.filePath(QStringLiteral("new%1.png").arg(i)), QSize(4, 2), Qt::green));
        const quint64 examined = cache.entriesExamined() - before;
        // Set back before the check, because a failing check returns from the test at once.
        cache.setByteLimit(limit);
        // Two entries per new file at most, one for the lookup and one for the eviction: 20 for 10
        // files, 2000 for 1000.
        QVERIFY2(examined <= quint64(2 * files), qPrintable(QString::number(examined)));
    }

    // Which files stay is what a plain least-recently-used list over the same bound gives.
    void keepsWhatTheLeastRecentlyUsedRuleKeeps_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 8; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed-%1").arg(seed))) << seed;
    }

    // Each step updates a plain list first, then asks the cache for the same file and compares. A
    // fixed seed repeats the same requests, so a failing row can be run again.
    void keepsWhatTheLeastRecentlyUsedRuleKeeps()
    {
        QFETCH(quint32, seed);
        QTemporaryDir dir;
        SpriteImageCache &cache = SpriteImageCache::instance();
        const qint64 limit = cache.byteLimit();
        QRandomGenerator random(seed);
        QStringList paths;
        QHash<QString, qint64> bytes;
        for (int i = 0; i < 40; ++i) {
            const QSize size(1 + random.bounded(12), 1 + random.bounded(12));
            paths << writeImage(dir.filePath(QStringLiteral("%1.png").arg(i)), size, Qt::blue);
            // Measured by loading the file directly, so the expected sizes do not come from the
            // cache under test.
            bytes.insert(paths.last(), QImage(paths.last()).sizeInBytes());
        }
        // 3456 bytes, six images of the largest size (12 by 12, 576 bytes). The forty files
        // average about 169 bytes, some 6800 in all, so they do not all fit and evictions happen.
        const qint64 bound = 12 * 12 * 4 * 6;
        cache.setByteLimit(bound);
        QStringList used; // least recently used first
        for (int step = 0; step < 600; ++step) {
            const QString path = paths.at(random.bounded(paths.size()));
            // Has to be read before the list changes, since the path is in it from here on.
            // Removing and appending moves the path to the most recently used end.
            const bool held = used.contains(path);
            used.removeAll(path);
            used.append(path);
            qint64 total = 0;
            for (const QString &p : std::as_const(used))
                total += bytes.value(p);
            while (total > bound && used.size() > 1)
                total -= bytes.value(used.takeFirst());
            const int decodes = cache.decodeCount();
            QVERIFY(!cache.image(path).isNull());
            QCOMPARE(cache.decodeCount() - decodes, held ? 0 : 1);
            // This compares how many files are held, not which. A wrongly evicted file is caught
            // when a later step asks for it and the decode count is off.
            QCOMPARE(cache.entryCount(), int(used.size()));
        }
        cache.setByteLimit(limit);
    }

    // With pixmaps made and sprites larger than the whole bound among them, which files stay and
    // what they cost is what a plain least-recently-used list over the same bound gives: an
    // entry costs its image and its pixmap, the newest stays even when it alone is over the bound.
    void keepsWhatTheRuleKeepsWithPixmaps_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed-%1").arg(seed))) << seed;
    }

    void keepsWhatTheRuleKeepsWithPixmaps()
    {
        QFETCH(quint32, seed);
        QTemporaryDir dir;
        SpriteImageCache &cache = SpriteImageCache::instance();
        const qint64 limit = cache.byteLimit();
        QRandomGenerator random(seed);
        // 3456 bytes. The smallest of the large sprites takes 30 * 30 * 4 = 3600, so any of them
        // exceeds the bound alone.
        const qint64 bound = 12 * 12 * 4 * 6;
        QStringList paths;
        QHash<QString, qint64> imageBytes;
        for (int i = 0; i < 30; ++i) {
            // One in six is larger than the whole bound.
            const QSize size = random.bounded(6) == 0 ? QSize(30 + random.bounded(10), 30)
                                                      : QSize(1 + random.bounded(12), 1 + random.bounded(12));
            paths << writeImage(dir.filePath(QStringLiteral("%1.png").arg(i)), size, Qt::blue);
            imageBytes.insert(paths.last(), QImage(paths.last()).sizeInBytes());
        }
        cache.setByteLimit(bound);
        QStringList used; // least recently used first
        QHash<QString, qint64> held; // what each kept file costs
        const auto total = [&] {
            qint64 sum = 0;
            for (const QString &p : std::as_const(used))
                sum += held.value(p);
            return sum;
        };
        // Drops files from the least recently used end until the rest fit, but leaves the last one
        // whatever it costs. So an oversized sprite stays alone until another file is asked for.
        const auto trim = [&] {
            while (total() > bound && used.size() > 1)
                held.remove(used.takeFirst());
        };
        for (int step = 0; step < 500; ++step) {
            const QString path = paths.at(random.bounded(paths.size()));
            const bool kept = used.contains(path);
            used.removeAll(path);
            used.append(path);
            if (!kept)
                held.insert(path, imageBytes.value(path));
            trim();
            const int decodes = cache.decodeCount();
            const QImage image = cache.image(path);
            QVERIFY(!image.isNull());
            QCOMPARE(cache.decodeCount() - decodes, kept ? 0 : 1);
            if (random.bounded(2) == 0) {
                // A cost above that of the image alone means that a pixmap was charged earlier and
                // is still held. An evicted file loses its cost entry, so after a new decode its
                // pixmap is charged again.
                const bool hadPixmap = held.value(path) > imageBytes.value(path);
                const QPixmap pixmap = cache.pixmap(image);
                QCOMPARE(pixmap.size(), image.size());
                if (!hadPixmap) {
                    // The pixmap is charged at its own size: at 4 bytes a pixel, a 12 by 12 sprite
                    // goes from 576 to 1152 bytes. That can push out older files, hence the second
                    // trim; the path itself is newest and stays.
                    held[path] += pixmap.toImage().sizeInBytes();
                    trim();
                }
            }
            QCOMPARE(cache.entryCount(), int(used.size()));
            QCOMPARE(cache.bytesHeld(), total());
        }
        cache.setByteLimit(limit);
    }

    void shownAsDecoded_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("kind"); // "alpha": random alpha 0..255; "opaque"; "indexed"
        QTest::addColumn<quint32>("seed");
        // The u suffix matters: the seed column is quint32, and Qt Test rejects a plain int there.
        QTest::newRow("wide, alpha") << QSize(128, 64) << "alpha" << 1u;
        QTest::newRow("tall odd, alpha") << QSize(97, 211) << "alpha" << 2u;
        QTest::newRow("square, alpha") << QSize(300, 300) << "alpha" << 3u;
        // Both sides are below the icon's 64, so this row has the icon scaled up rather than down.
        QTest::newRow("smaller than the icon") << QSize(40, 20) << "alpha" << 4u;
        QTest::newRow("opaque") << QSize(150, 90) << "opaque" << 5u;
        QTest::newRow("indexed") << QSize(120, 80) << "indexed" << 6u;
        // Either side of the size from which the cache holds a sprite premultiplied.
        QTest::newRow("just below a million pixels") << QSize(1023, 1025) << "alpha" << 7u;
        // 1048576 pixels, just one more than the row above (1023 * 1025 = 1048575).
        QTest::newRow("a million pixels") << QSize(1024, 1024) << "alpha" << 8u;
        QTest::newRow("large, wide") << QSize(2400, 600) << "alpha" << 9u;
        QTest::newRow("large, tall") << QSize(700, 1700) << "alpha" << 10u;
        QTest::newRow("large, opaque") << QSize(1100, 1000) << "opaque" << 11u;
    }

    // The cache keeps a sprite in the form its pixmap is made in; the editor's pixmap, the row
    // icon and the alpha the tracer reads are held bit for bit against what the decoded file
    // gives them made the plain way.
    void shownAsDecoded()
    {
        QFETCH(QSize, size);
        QFETCH(QString, kind);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QImage painted(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(painted.scanLine(y));
            random.fillRange(line, size.width());
            // Opaque and indexed sprites keep their random colours but get alpha 255 in each
            // pixel.
            if (kind != QLatin1String("alpha")) {
                for (int x = 0; x < size.width(); ++x)
                    line[x] |= 0xff000000u;
            }
        }
        if (kind == QLatin1String("indexed"))
            painted = painted.convertToFormat(QImage::Format_Indexed8);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sprite.png"));
        QVERIFY(painted.save(path, "PNG"));

        // The reference is read back from the saved file, not taken from the painted image, so
        // both sides start from the same stored pixels and format.
        const QImage decoded = QImageReader(path).read();
        QVERIFY(!decoded.isNull());
        const QImage referencePixmap = QPixmap::fromImage(decoded).toImage();
        // The shorter side becomes 64 and the longer one sticks out: 40 by 20 grows to 128 by 64,
        // of which the copy below keeps the left 64 columns.
        const QImage expanded = decoded.scaled(64, 64, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QImage referenceIcon = QPixmap::fromImage(expanded.copy(0, 0, 64, 64)).toImage();

        SpriteImageCache &cache = SpriteImageCache::instance();
        ElementListModel model;
        auto *body = new Element(&model, QStringLiteral("sprite"), path);
        model.appendRow(body);
        const QImage held = body->image();
        QCOMPARE(held.size(), size);
        // The expected form depends on the pixel count, and a sprite exactly at PremultipliedFrom
        // already counts as large. Opaque sprites follow the same rule; indexed ones keep their
        // decoded format at any size.
        const bool premultiplied = kind != QLatin1String("indexed")
                                   && qint64(size.width()) * size.height() >= SpriteImageCache::PremultipliedFrom;
        QCOMPARE(held.format(), premultiplied ? QImage::Format_ARGB32_Premultiplied : decoded.format());
        // Only alpha is compared here, because premultiplying keeps it exactly but rounds colours:
        // a pixel with alpha 0 loses its colour altogether.
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (qAlpha(held.pixel(x, y)) != qAlpha(decoded.pixel(x, y)))
                    QFAIL(qPrintable(QStringLiteral("alpha at %1, %2").arg(x).arg(y)));
            }
        }
        const QImage shown = body->pixmap().toImage();
        QCOMPARE(shown.format(), referencePixmap.format());
        QVERIFY(shown == referencePixmap);
        const QImage icon = body->rowIcon().toImage();
        QCOMPARE(icon.format(), referenceIcon.format());
        QVERIFY(icon == referenceIcon);
        // The pixmap keeps no second copy of a large sprite with alpha.
        if (premultiplied && kind == QLatin1String("alpha"))
            QCOMPARE(cache.bytesHeld(), held.sizeInBytes());
    }
};

// Supplies the main function with the application object that QPixmap needs. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestSpriteImageCache)
#include "tst_spriteimagecache.moc"
