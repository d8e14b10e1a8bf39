// Keyboard access to a window's menus, as Linux desktops expect: every title of the menu bar and every item
// of its menus carries a mnemonic (the underlined letter: Alt with it opens a menu, the letter alone picks an
// item of the open menu), unique within its menu, and F10 opens the first menu. Texts set later (an item
// that changes its text as the selection changes, a menu added later) get theirs as they change.
#pragma once

#include <QString>

#include <vector>

class QMainWindow;

// Where a text's mnemonic may go, best first: the first letters of its words, then any letter or digit; each
// letter (in lower case) once.
std::vector<qsizetype> mnemonicCandidates(const QString& text);

// The text with '&' before the character at `index`; a lone '&' in the text is doubled so that it stays a
// character.
QString textWithMnemonicAt(const QString& text, qsizetype index);

// The letter a text's mnemonic stands for (lower case), or a null character when it has none.
QChar mnemonicOf(const QString& text);

// Gives the window's menu bar and its menus their mnemonics now and whenever their items change, makes F10
// open the first menu, and keeps the shortcuts in the order of the keys (controls/key_order.h).
void installMenuKeyboardAccess(QMainWindow& window);
