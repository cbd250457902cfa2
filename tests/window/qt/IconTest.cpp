// The icon images that the two builds use show exactly what the pixel maps draw: at 16, 32 and
// 48 pixels the maps themselves, at the larger sizes the maps with each pixel a square block.
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTest>

#include <tuple>

namespace {

QString IconFile(const QString& name) { return QStringLiteral(DRVCHECK_ICON_DIR "/") + name; }

QImage Argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// Enlarged by a whole factor without smoothing: each pixel of the map a square block.
QImage Blocks(const QImage& map, int size) {
  return map.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Equal pixel for pixel, where every fully transparent pixel counts as the same.
bool SamePixels(const QImage& a, const QImage& b, QString* where) {
  if (a.size() != b.size()) {
    *where = QStringLiteral("size");
    return false;
  }
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (qAlpha(p) == 0 && qAlpha(q) == 0) continue;
      if (p != q) {
        *where = QStringLiteral("pixel %1,%2").arg(x).arg(y);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

class IconTest : public QObject {
  Q_OBJECT

 private slots:
  void images_data();
  void images();
  void icoHoldsTheClassicImagesAt4BitsAndAPng();
};

void IconTest::images_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("mapSize");
  // The map of the .ico's image at this size, 0 when it has none. Its 48 is still the 16-pixel
  // map enlarged, so that DRVCHECK.EXE stays as it was; the Linux build's 48 is drawn for 48.
  QTest::addColumn<int>("icoMapSize");
  QTest::newRow("16") << 16 << 16 << 16;
  QTest::newRow("32") << 32 << 32 << 32;
  QTest::newRow("48") << 48 << 48 << 16;
  QTest::newRow("64") << 64 << 32 << 0;
  QTest::newRow("128") << 128 << 32 << 0;
  QTest::newRow("256") << 256 << 32 << 32;
}

void IconTest::images() {
  QFETCH(int, size);
  QFETCH(int, mapSize);
  QFETCH(int, icoMapSize);
  const QImage map(IconFile(QStringLiteral("drvcheck-%1.xpm").arg(mapSize)));
  QVERIFY2(!map.isNull(), "the pixel map reads as XPM");
  QCOMPARE(map.size(), QSize(mapSize, mapSize));

  QSet<QRgb> colours;
  bool transparent = false;
  const QImage pixels = Argb(Blocks(map, size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const QRgb p = pixels.pixel(x, y);
      if (qAlpha(p) == 0) {
        transparent = true;
      } else {
        QCOMPARE(qAlpha(p), 255);
        colours.insert(p);
      }
    }
  }
  QVERIFY2(colours.size() <= 16, "16 colours at most");
  QVERIFY2(colours.contains(qRgb(0, 0, 255)), "the network's lines are blue");
  QVERIFY(transparent);

  QString where;
  const QImage png(IconFile(QStringLiteral("drvcheck-%1.png").arg(size)));
  QVERIFY2(SamePixels(Argb(png), pixels, &where), qPrintable("PNG differs at " + where));

  QImage icoPixels = pixels;
  if (icoMapSize != 0 && icoMapSize != mapSize) {
    icoPixels = Argb(Blocks(QImage(IconFile(QStringLiteral("drvcheck-%1.xpm").arg(icoMapSize))), size));
  }
  QImageReader ico(IconFile(QStringLiteral("drvcheck.ico")));
  int found = 0;
  for (int i = 0; i < ico.imageCount(); ++i) {
    QVERIFY(ico.jumpToImage(i));
    const QImage image = ico.read();
    if (image.size() != QSize(size, size)) continue;
    ++found;
    QVERIFY2(SamePixels(Argb(image), icoPixels, &where), qPrintable(".ico differs at " + where));
  }
  QCOMPARE(found, icoMapSize != 0 ? 1 : 0);
}

// The Windows build's resource: the classic 16-colour images at 48, 32 and 16 pixels, and the
// 256-pixel one as PNG, the form Windows reads at that size. A directory entry writes 256 as 0.
void IconTest::icoHoldsTheClassicImagesAt4BitsAndAPng() {
  QFile file(IconFile(QStringLiteral("drvcheck.ico")));
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray ico = file.readAll();
  const auto u8 = [&ico](qsizetype at) { return static_cast<unsigned char>(ico.at(at)); };
  const auto u16 = [&u8](qsizetype at) { return u8(at) | u8(at + 1) << 8; };
  const auto u32 = [&u16](qsizetype at) { return static_cast<qsizetype>(u16(at) | u16(at + 2) << 16); };
  constexpr int count = 4;
  QVERIFY(ico.size() >= 6 + count * 16);
  QCOMPARE(u16(0), 0);
  QCOMPARE(u16(2), 1);  // an icon, not a cursor
  QCOMPARE(u16(4), count);
  // Width, colours, bits per pixel, and whether the image is a PNG.
  using Entry = std::tuple<int, int, int, bool>;
  QList<Entry> entries;
  for (qsizetype entry = 6; entry < 6 + count * 16; entry += 16) {
    QCOMPARE(u8(entry + 1), u8(entry));
    const qsizetype size = u32(entry + 8);
    const qsizetype offset = u32(entry + 12);
    QVERIFY(offset <= ico.size() && size <= ico.size() - offset);
    entries << Entry{u8(entry), u8(entry + 2), u16(entry + 6),
                     ico.mid(offset, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)};
  }
  const QList<Entry> expected{{0, 0, 32, true}, {48, 16, 4, false}, {32, 16, 4, false}, {16, 16, 4, false}};
  QVERIFY(entries == expected);
}

QTEST_MAIN(IconTest)
#include "IconTest.moc"
