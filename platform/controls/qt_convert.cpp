/*
 * Converts between the program's GBK byte texts and Qt strings, colours and fonts. Texts pass
 * through Qt's GBK codec, system names go through name_utf8 and name_text, and the multi-line pair
 * wraps the plain pair, swapping line breaks on the way.
 */
#include "platform/controls/qt_convert.h"

#include <QFontDatabase>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

QString to_qstring(const Text& gbk) {
    QStringDecoder decoder("GBK");
    return decoder.decode(QByteArrayView(gbk.data(), static_cast<qsizetype>(gbk.size())));
}

Text from_qstring(const QString& text) {
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    return Text(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString name_to_qstring(const Text& name) { return QString::fromStdString(name_utf8(name)); }

Text name_from_qstring(const QString& name) { return name_text(name.toStdString()); }

QString to_display_lines(const Text& gbk) {
    QString text = to_qstring(gbk);
    // Only CR LF pairs become LF; a lone CR stays in the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

Text from_display_lines(const QString& text) {
    QString lines = text;
    // Qt's paragraph and line separators are turned into LF first, so they too come out as CR LF.
    lines.replace(QChar::ParagraphSeparator, QChar('\n'));
    lines.replace(QChar::LineSeparator, QChar('\n'));
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return from_qstring(lines);
}

QColor to_qcolor(uint32_t color) {
    // The low byte is red, the next green, the third blue; the top byte is ignored, so 0x000000FF
    // is pure red.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont to_qfont(const FontSpec& spec, const QFont& default_font) {
    if (!spec.named) return default_font;
    // An empty face means the system's fixed-width font.
    QFont font = spec.face.empty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                   : QFont(QString::fromStdString(spec.face));
    if (spec.pixel_height > 0) font.setPixelSize(spec.pixel_height);
    // A weight of 700 or more is bold; anything below is normal.
    font.setWeight(spec.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

}  // namespace platform
