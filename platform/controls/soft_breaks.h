// Soft breaks: how a text box that wraps at its width holds a line far
// longer than a row. Qt lays out a changed block whole, which costs a few
// hundred milliseconds for a line of two megabytes, on every key typed into
// it. So a line longer than `longest_block` is held as several blocks, each
// one piece of the line: a key lays out its own piece only. A block that
// continues the line of the block before it carries a mark in its block
// format (undo and redo keep it); the box's text joins it to that block
// without a line break. Internal to platform/.
#pragma once

#include <QString>
#include <utility>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace platform::soft_breaks {

// Blocks longer than this are cut into pieces of about `piece` characters,
// after a space when there is one near the cut. Ordinary lines stay whole.
constexpr int longest_block = 65536;
constexpr int piece = 32768;

// Whether the block continues the line of the block before it.
bool continues_line(const QTextBlock& block);

// Clears that mark: the block starts a line.
void start_line(const QTextBlock& block);

// The two calls below edit the cursor's document; called inside an edit
// block (QTextCursor::beginEditBlock), Qt lays out nothing before the long
// lines are cut.

// Inserts `text` in place of the cursor's selection. Its line breaks start
// lines of their own, whatever block the cursor was in, and lines that come
// out longer than `longest_block` are cut. Returns where the inserted text
// now begins and ends.
std::pair<int, int> insert(QTextCursor& cursor, const QString& text);

// Cuts the blocks from the one at `from` to the one at `to` that are longer
// than `longest_block`.
void cut_long_blocks(QTextDocument& document, int from, int to);

// The document's text as QTextDocument::toPlainText gives it, without the
// soft breaks; the same for the part from `from` to `to`.
QString plain_text(const QTextDocument& document);
QString plain_text(const QTextDocument& document, int from, int to);

}  // namespace platform::soft_breaks
