#include "ui/common/SlicedTextFill.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {
// A slice is a few hundred lines; a turn adds slices until its time is up.
constexpr qsizetype sliceChars = 16 * 1024;
constexpr qint64 turnBudgetNs = 6'000'000;
}  // namespace

SlicedTextFill::SlicedTextFill(QPlainTextEdit* view) : QObject(view), m_view(view) {
    m_view->document()->setUndoRedoEnabled(false);
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &SlicedTextFill::fillTurn);
}

void SlicedTextFill::setText(const QString& text) {
    m_turn.stop();
    m_text = text;
    QElapsedTimer turn;
    turn.start();
    // The first slice replaces the old text and puts the view at the top.
    m_next = sliceEnd(0);
    m_view->setPlainText(m_text.left(m_next));
    if (appendSlices(turn)) {
        m_text.clear();
        m_next = 0;
        emit filled();
        return;
    }
    m_turn.start();
}

void SlicedTextFill::fillTurn() {
    QElapsedTimer turn;
    turn.start();
    if (!appendSlices(turn)) {
        m_turn.start();
        return;
    }
    m_text.clear();
    m_next = 0;
    emit filled();
}

bool SlicedTextFill::appendSlices(const QElapsedTimer& turn) {
    if (m_next >= m_text.size()) return true;
    // A cursor of its own: the user's cursor and selection stay where they are.
    QTextCursor end(m_view->document());
    end.movePosition(QTextCursor::End);
    // One edit for the turn: the view lays out, resizes its scroll bar and
    // repaints once for it, not once a slice.
    end.beginEditBlock();
    while (m_next < m_text.size() && turn.nsecsElapsed() < turnBudgetNs) {
        const qsizetype to = sliceEnd(m_next);
        end.insertText(m_text.sliced(m_next, to - m_next));
        m_next = to;
    }
    end.endEditBlock();
    return m_next >= m_text.size();
}

qsizetype SlicedTextFill::sliceEnd(qsizetype from) const {
    const qsizetype limit = std::min(from + sliceChars, m_text.size());
    if (limit == m_text.size()) return limit;
    const qsizetype lineBreak = QStringView(m_text).sliced(from, limit - from).lastIndexOf(QLatin1Char('\n'));
    if (lineBreak >= 0) return from + lineBreak + 1;
    // A line longer than a slice: cut it where no character is split, nor
    // a CR LF pair (the view would take it for two line breaks).
    const QChar last = m_text.at(limit - 1);
    return last.isHighSurrogate() || last == QLatin1Char('\r') ? limit - 1 : limit;
}
