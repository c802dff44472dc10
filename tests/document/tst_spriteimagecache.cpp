#include "element.h"
#include "elementlistmodel.h"
#include "spriteimagecache.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString writeImage(const QString &path, const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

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
    void init() { SpriteImageCache::instance().clear(); }

    // Bodies and the tracer asking for the same file get the one decoded image and pixmap.
    void sameFileIsDecodedOnce()
    {
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("a.png")), QSize(20, 10), Qt::red);
        SpriteImageCache &cache = SpriteImageCache::instance();
        const int before = cache.decodeCount();
        ElementListModel model;
        auto *first = new Element(&model, QStringLiteral("one"), path);
        auto *second = new Element(&model, QStringLiteral("two"), path);
        model.appendRow(first);
        model.appendRow(second);
        QCOMPARE(cache.decodeCount(), before + 1);
        QCOMPARE(first->image().cacheKey(), second->image().cacheKey());
        QCOMPARE(first->imageFrame(0).cacheKey(), first->image().cacheKey());
        QCOMPARE(first->pixmap().cacheKey(), second->imagePixmap(0).cacheKey());
        QCOMPARE(first->pixmap().size(), QSize(20, 10));
        QCOMPARE(cache.decodeCount(), before + 1);
    }

    // A file written again is read again, told by its modification time or its size.
    void changedFileIsReadAgain_data()
    {
        QTest::addColumn<QSize>("newSize");
        QTest::addColumn<int>("secondsLater");
        QTest::newRow("newer, same size") << QSize(20, 10) << 10;
        QTest::newRow("other size, same time") << QSize(30, 12) << 0;
    }

    void changedFileIsReadAgain()
    {
        QFETCH(QSize, newSize);
        QFETCH(int, secondsLater);
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("a.png")), QSize(20, 10), Qt::red);
        const QDateTime written = QDateTime::currentDateTime().addSecs(-100);
        QVERIFY(setModified(path, written));
        SpriteImageCache &cache = SpriteImageCache::instance();
        const QImage old = cache.image(path);
        QCOMPARE(old.pixelColor(0, 0), QColor(Qt::red));
        const QPixmap oldPixmap = cache.pixmap(old);
        const int decodes = cache.decodeCount();

        writeImage(path, newSize, Qt::blue);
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
        cache.setByteLimit(100 * 100 * 4 + 1);
        cache.image(a);
        cache.image(b);
        QVERIFY(cache.bytesHeld() <= cache.byteLimit());
        const int decodes = cache.decodeCount();
        cache.image(b);
        QCOMPARE(cache.decodeCount(), decodes);
        cache.image(a);
        QCOMPARE(cache.decodeCount(), decodes + 1);
        cache.setByteLimit(limit);

        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        file.close();
        QString reason;
        QVERIFY(cache.image(broken, &reason).isNull());
        QVERIFY(!reason.isEmpty());
        const int failed = cache.decodeCount();
        QVERIFY(cache.image(broken).isNull());
        QCOMPARE(cache.decodeCount(), failed + 1);
    }
};

QTEST_MAIN(TestSpriteImageCache)
#include "tst_spriteimagecache.moc"
