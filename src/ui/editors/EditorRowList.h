#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>

#include <functional>

class EditorListRow;
class QDialog;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The scrolling list of the structure editors (the Columns and Swimlanes
// panes, the board's Manage Columns and Manage Swimlanes sheets): a heading
// over framed rows on the base colour, rebuilt whole from the board after
// every change.
class EditorRowList {
public:
    struct Look {
        QString heading;
        QMargins margins;
        // A settings pane's list: named parts, a heading role and lines between rows.
        bool settingsPane = true;
        QString scrollName;
        QString accessibleName;
        QString accessibleDescription;
        QString rowsName;
    };

    // One of the board's management sheets, window-modal over the board.
    struct SheetLook {
        QString objectName;
        QString title;
        QString description;
        QString heading;
        QString addText;
        QString addName;
    };

    // Builds the list inside `owner` and answers its scroll area.
    QScrollArea* build(QWidget* owner, const Look& look);
    // Builds a management sheet: the list over a full-width add button tinted
    // blue and the Done row. Answers the add button.
    QPushButton* buildSheet(QDialog* sheet, const SheetLook& look);
    // Retires the old rows and makes `count` new ones, in order.
    void rebuild(qsizetype count, const std::function<EditorListRow*(qsizetype index, QWidget* frame)>& make);

    template <class Row>
    QList<Row*> rows() const {
        QList<Row*> typed;
        for (EditorListRow* row : m_rows) typed.append(static_cast<Row*>(row));
        return typed;
    }
    template <class Row, class Match>
    Row* find(Match match) const {
        for (Row* row : rows<Row>())
            if (match(row)) return row;
        return nullptr;
    }

    // Shows a sheet the host keeps one of at a time; it goes once closed.
    template <class Sheet>
    static void openOnce(QPointer<Sheet>& slot, Sheet* sheet) {
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        slot = sheet;
        sheet->open();
    }

    // A button under the list: never the default, so Return in the window presses none.
    static QPushButton* button(const QString& text, const QString& objectName, const QString& accessibleName,
                               const QString& description, QWidget* parent);

private:
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<EditorListRow*> m_rows;
    bool m_separators = true;
};
