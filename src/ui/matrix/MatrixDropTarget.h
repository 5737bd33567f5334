#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;
class QColor;
class QPalette;
class QPainterPath;

// A panel of the priority matrix that takes a dragged task: it accepts data
// offering a task (its transferable form or plain text), shows its overlay
// while a drag hovers it, and leaves what a drop does to the panel.
class MatrixDropTarget : public QFrame {
    Q_OBJECT
public:
    explicit MatrixDropTarget(QWidget* parent = nullptr);

    bool isTargeted() const { return m_targeted; }

    // The dropped task's id from either payload form: a JSON object's "id",
    // else the trimmed text. None for data with neither or an empty id.
    static std::optional<QString> droppedTaskId(const QMimeData& mime);
    // Whether the data offers a form a matrix drop target reads.
    static bool offersTask(const QMimeData& mime);
    // The haptic of a confirmed drop; Linux desktops have none, so it is a
    // hook that tests replace.
    static void setHapticPerformer(std::function<void()> performer);
    static void performHaptic();

protected:
    // The overlay shown over the whole panel while a drag hovers it: a tint
    // of `ink`, the symbol and the text in bold (`textScale` times the font).
    void setDropOverlay(const QString& symbol, const QString& text, std::function<QColor(const QPalette&)> ink,
                        qreal textScale = 1.0);
    void setTargeted(bool targeted);
    // The panel's rounded outline, inset for the thicker pen it is drawn
    // with while targeted.
    QPainterPath outline() const;
    // Whether the panel takes this drop; it acts on it itself.
    virtual bool takeDrop(const QMimeData& mime) = 0;
    // Colours and symbols anew, after a palette or style change.
    virtual void refresh() = 0;

    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_targeted = false;
    QWidget* m_overlay = nullptr;
};
