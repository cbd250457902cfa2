// The icon images that the two builds use show exactly what the pixel maps draw.
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTest>

namespace {

QString IconFile(const QString& name) { return QStringLiteral(DRVCHECK_ICON_DIR "/") + name; }

QImage Argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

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
  void icoHoldsBothSizesAt4Bits();
};

void IconTest::images_data() {
  QTest::addColumn<int>("size");
  QTest::newRow("16") << 16;
  QTest::newRow("32") << 32;
}

void IconTest::images() {
  QFETCH(int, size);
  const QImage map(IconFile(QStringLiteral("drvcheck-%1.xpm").arg(size)));
  QVERIFY2(!map.isNull(), "the pixel map reads as XPM");
  QCOMPARE(map.size(), QSize(size, size));

  QSet<QRgb> colours;
  bool transparent = false;
  const QImage pixels = Argb(map);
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

  QImageReader ico(IconFile(QStringLiteral("drvcheck.ico")));
  bool found = false;
  for (int i = 0; i < ico.imageCount(); ++i) {
    QVERIFY(ico.jumpToImage(i));
    const QImage image = ico.read();
    if (image.size() != QSize(size, size)) continue;
    found = true;
    QVERIFY2(SamePixels(Argb(image), pixels, &where), qPrintable(".ico differs at " + where));
  }
  QVERIFY2(found, "the .ico has an image of this size");
}

// The Windows build's resource wants the classic form: 16-colour images, 32 and 16 pixels.
void IconTest::icoHoldsBothSizesAt4Bits() {
  QFile file(IconFile(QStringLiteral("drvcheck.ico")));
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray ico = file.readAll();
  const auto u8 = [&ico](qsizetype at) { return static_cast<unsigned char>(ico.at(at)); };
  const auto u16 = [&u8](qsizetype at) { return u8(at) | u8(at + 1) << 8; };
  QVERIFY(ico.size() >= 6 + 2 * 16);
  QCOMPARE(u16(0), 0);
  QCOMPARE(u16(2), 1);  // an icon, not a cursor
  QCOMPARE(u16(4), 2);
  QList<int> sizes;
  for (qsizetype entry = 6; entry < 6 + 2 * 16; entry += 16) {
    sizes << u8(entry);
    QCOMPARE(u8(entry + 1), u8(entry));
    QCOMPARE(u8(entry + 2), 16);  // colours
    QCOMPARE(u16(entry + 6), 4);  // bits per pixel
  }
  QCOMPARE(sizes, (QList<int>{32, 16}));
}

QTEST_MAIN(IconTest)
#include "IconTest.moc"
