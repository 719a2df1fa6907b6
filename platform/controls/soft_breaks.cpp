#include "platform/controls/soft_breaks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace platform::soft_breaks {

namespace {

constexpr int mark = QTextFormat::UserProperty;

// Where a block of this text is cut: a cut every `piece` characters, moved
// back to just after a space within the last quarter of the piece, never
// between the two halves of a surrogate pair.
std::vector<int> cut_points(const QString& text) {
    std::vector<int> cuts;
    const int n = static_cast<int>(text.size());
    for (int start = 0; n - start > longest_block;) {
        int cut = start + piece;
        for (int i = cut; i > start + piece - piece / 4; --i) {
            if (text[i - 1].isSpace()) {
                cut = i;
                break;
            }
        }
        if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate()) ++cut;
        cuts.push_back(cut);
        start = cut;
    }
    return cuts;
}

// No block format of the document has ever carried the mark.
bool never_cut(const QTextDocument& document) {
    for (const QTextFormat& format : document.allFormats())
        if (format.isBlockFormat() && format.hasProperty(mark)) return false;
    return true;
}

}  // namespace

bool continues_line(const QTextBlock& block) { return block.blockFormat().boolProperty(mark); }

void start_line(const QTextBlock& block) {
    QTextBlockFormat format = block.blockFormat();
    format.clearProperty(mark);
    QTextCursor(block).setBlockFormat(format);
}

std::pair<int, int> insert(QTextCursor& cursor, const QString& text) {
    const int start = cursor.selectionStart();
    QTextDocument& document = *cursor.document();
    cursor.removeSelectedText();
    const bool inherits_mark = continues_line(document.findBlock(start));
    cursor.insertText(text);
    // The blocks begun by the text's line breaks took the format of the
    // block the cursor was in: they start lines.
    if (inherits_mark) {
        for (QTextBlock block = document.findBlock(start).next();
             block.isValid() && block.position() <= cursor.position(); block = block.next())
            start_line(block);
    }
    cut_long_blocks(document, start, cursor.position());
    return {start, cursor.position()};
}

void cut_long_blocks(QTextDocument& document, int from, int to) {
    QTextCursor end(&document);
    end.setPosition(to);  // moves on as breaks go in before it
    QTextCursor at(&document);
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= end.position();) {
        const int start = block.position();
        const int length = block.length() - 1;
        if (length <= longest_block) {
            block = block.next();
            continue;
        }
        const std::vector<int> cuts = cut_points(block.text());
        QTextBlockFormat format = block.blockFormat();
        format.setProperty(mark, true);
        // From the last cut back: the positions of the others stay.
        for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
            at.setPosition(start + *cut);
            at.insertBlock(format);
        }
        block = document.findBlock(start + length + 1 + static_cast<int>(cuts.size()));
    }
}

QString plain_text(const QTextDocument& document) {
    return plain_text(document, 0, document.characterCount() - 1);
}

QString plain_text(const QTextDocument& document, int from, int to) {
    const QString whole = document.toPlainText();
    if (never_cut(document)) return whole.mid(from, to - from);
    // A block's break is the character just before the block.
    QString text;
    text.reserve(to - from);
    int copied = from;
    for (QTextBlock block = document.findBlock(from).next(); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (!continues_line(block)) continue;
        text += QStringView(whole).mid(copied, block.position() - 1 - copied);
        copied = block.position();
    }
    text += QStringView(whole).mid(copied, to - copied);
    return text;
}

}  // namespace platform::soft_breaks
