#pragma once

#include <QFrame>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class QMimeData;
class QToolButton;

// One entry of a structure editor's list, a column or a lane: drag handle,
// symbol, name, a caption after the name, edit and delete buttons while
// editing is allowed, reordering by dragging within its own list, and an
// accent outline for keyboard focus and for a drop target.
class EditorListRow : public QFrame {
    Q_OBJECT
public:
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }
    // Starts a drag of this row: the drag's data, marked as coming from this list.
    virtual QMimeData* startDragData() = 0;
    // Takes the row off the list; a row whose drag is still running goes
    // once its drag has ended.
    void retire();

protected:
    // How a kind of row looks: the names of its parts and what it offers
    // keyboards and screen readers.
    struct Look {
        QString objectName;
        QString iconName;
        QString titleName;
        const char* listProperty;
        bool listItem = true;
        bool hover = false;
    };
    EditorListRow(const Look& look, const QString& title, bool editingEnabled, QWidget* parent);

    // The caption after the name (a WIP limit, a height), in secondary text.
    QLabel* addCaption(const QString& text, const QString& objectName, const QString& accessibleName,
                       const QString& value, bool withRole);
    QToolButton* addButton(const QString& objectName, const QString& accessibleName, const QString& hint);
    // Drag data carrying `text`, marked as coming from this list.
    QMimeData* listData(const QString& text) const;

    virtual bool canStartDrag() const { return m_editingEnabled; }
    // Moves the dragged row to this one; true when the drop was taken.
    virtual bool performDrop() = 0;
    virtual QString symbolName() const = 0;
    virtual QColor symbolColour() const = 0;
    virtual QColor editTint() const;
    // Draws the symbols in the palette's colours; the kind's constructor calls it last.
    void applyColours();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    bool m_editingEnabled;
    QHBoxLayout* m_layout = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_caption = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_delete = nullptr;

private:
    bool acceptsDrop(const QDropEvent* event) const;

    const char* m_listProperty;
    QLabel* m_handle = nullptr;
    QLabel* m_title = nullptr;
    QPoint m_pressAt;
    bool m_coloured = false;
    bool m_dropHover = false;
    bool m_dragging = false;
    bool m_retired = false;
};
