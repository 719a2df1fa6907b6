// Conversions at the boundary between the program's GBK texts and colours
// and what Qt widgets take. Internal to platform/.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "platform/form.h"
#include "platform/text.h"

namespace platform {

QString to_qstring(const Text& gbk);
Text from_qstring(const QString& text);

// Names the system gives (paths, font faces), kept whole: see name_text.
QString name_to_qstring(const Text& name);
Text name_from_qstring(const QString& name);

// Multi-line boxes: the program's "\r\n" line breaks are the widget's "\n".
QString to_display_lines(const Text& gbk);
Text from_display_lines(const QString& text);

// 0x00BBGGRR -> QColor.
QColor to_qcolor(uint32_t color);

// A form font: the face (with the substitutes installed by the runtime) at
// the given character height in pixels.
QFont to_qfont(const FontSpec& spec, const QFont& default_font);

}  // namespace platform
