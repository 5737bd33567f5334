#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QPlainTextEdit;

// Puts a text into a read-only QPlainTextEdit a slice at a time, each turn
// of the event loop taking a few milliseconds at most, so a text of
// megabytes does not freeze the window while it goes in. The first slice
// (a short text whole) goes in at once, from the top, so the view shows its
// beginning straight away; the rest follows below it. The view's own undo
// history is turned off: a viewer has nothing to undo.
class SlicedTextFill : public QObject {
    Q_OBJECT
public:
    explicit SlicedTextFill(QPlainTextEdit* view);

    // Replaces what the view holds with `text`; a fill still under way stops.
    void setText(const QString& text);
    // Whether part of the last text is still to go in.
    bool isFilling() const { return m_next < m_text.size(); }

signals:
    // The whole of the last text is in the view.
    void filled();

private:
    // Appends slices until the turn's time is up; answers whether all is in.
    bool appendSlices(const QElapsedTimer& turn);
    void fillTurn();
    // Where the slice from `from` ends: after a line break within the
    // slice's length, or the length itself, never between a surrogate pair.
    qsizetype sliceEnd(qsizetype from) const;

    QPlainTextEdit* m_view;
    QString m_text;
    qsizetype m_next = 0;
    QTimer m_turn;
};
