#pragma once

#include <QFrame>
#include <QPointer>

class WorkItem;

// A small panel anchored to a part of a painted card: the note of a task, its
// information, or the source it comes from. Only one is open at a time in the whole application:
// opening one closes the other. One opened by hovering does not take the
// pointer or the keyboard and lets clicks through: the pointer leaving its
// part or its card, Escape, or a click anywhere closes it. One opened by a
// click is a popup that closes on a click outside it.
class CardPopover : public QFrame {
    Q_OBJECT
public:
    enum class Kind { note, info, source };

    CardPopover(Kind kind, const WorkItem& task, bool byHover, QWidget* parent = nullptr);
    ~CardPopover() override;

    Kind kind() const { return m_kind; }
    QString taskId() const { return m_taskId; }
    bool openedByHover() const { return m_byHover; }

    // Shows the popover below `anchor` (global coordinates), above it when
    // the screen has no room below; closes any other card popover first.
    void showAt(const QRect& anchor);

    // Where the pointer may go without closing a popover opened by hovering
    // (global coordinates): its card.
    void setHoverArea(const QRect& area) { m_hoverArea = area; }

    // The open card popover, if any.
    static CardPopover* current();
    static void closeCurrent();

    // The information panel's values: the source kind in words ("OmniFocus",
    // "Reminders", "Task", or a generic task's source identifier), the status
    // symbol, and the age in whole days.
    static QString infoSourceType(const WorkItem& task);
    static QString infoStatusSymbol(const WorkItem& task);
    static qint64 infoAgeDays(const WorkItem& task);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildNote(const WorkItem& task);
    void buildInfo(const WorkItem& task);
    void buildSource(const WorkItem& task);

    Kind m_kind;
    QString m_taskId;
    bool m_byHover;
    QRect m_hoverArea;
};
