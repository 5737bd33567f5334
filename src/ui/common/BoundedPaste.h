#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QPlainTextEdit;

// Keeps a long paste from ever reaching a text editor: the editor's paste
// keys read the clipboard off the main thread, bounded to what the editor
// may hold, and insert the text at the cursor only when it fits; a text
// that does not fit is refused at once through `refused`, with its reason.
// The editor's own paste (which would fetch and lay out any size of text on
// the main thread) is never used.
class BoundedPaste : public QObject {
    Q_OBJECT
public:
    using Refused = std::function<void(const QString& reason)>;

    // `tooLongReason` words the refusal of a text over `maxLength` characters.
    BoundedPaste(QPlainTextEdit* editor, qsizetype maxLength, std::function<QString()> tooLongReason,
                 Refused refused);

    // Pastes as the keys do; answers at once, the text arrives later.
    void paste();
    bool isReading() const { return m_reading; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_editor;
    qsizetype m_maxLength;
    std::function<QString()> m_tooLongReason;
    Refused m_refused;
    bool m_reading = false;
};
