/*
 * Answers a screen reader's questions about a scroll area's children from a list that parts()
 * builds afresh for each call, so no child is remembered after it has gone. Counting, lookup by
 * index, by interface and by position all use that list and therefore agree on the order. The
 * factory gives Qt this interface for plain scroll areas once the function at the end has
 * registered it.
 */
#include "ui/common/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace {

class CheckedScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit CheckedScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    // The base check goes first: once the widget is gone, area() is null and must not be asked for
    // its viewport.
    bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }

    int childCount() const override { return int(parts().size()); }

    QAccessibleInterface* child(int index) const override {
        // Taken once, so the bounds check and the access see the same list.
        const QWidgetList children = parts();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index))
                                                     : nullptr;
    }

    // Finds direct children only; a widget deeper inside, or a scroll bar rather than its
    // container, gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
        return int(parts().indexOf(static_cast<QWidget*>(child->object())));
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (!area()->isVisible()) return nullptr;
        for (QWidget* part : parts()) {
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        }
        return nullptr;
    }

private:
    QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(widget()); }

    // The same children, in the same order, as Qt's own interface gives.
    QWidgetList parts() const {
        QWidgetList children;
        if (QWidget* viewport = area()->viewport()) children.append(viewport);
        // The child is the bar's container, not the bar. With just the vertical bar visible its
        // container has index 1; when the bar hides, child(1) answers null.
        for (QScrollBar* bar : {area()->horizontalScrollBar(), area()->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget()) children.append(bar->parentWidget());
        }
        if (QWidget* corner = area()->cornerWidget(); corner && corner->isVisible()) children.append(corner);
        return children;
    }
};

// Qt asks with the object's own class name first and then its base classes' names, so a subclass
// of QScrollArea can be caught at its base. Null lets the search go on.
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object) {
    // Only the classes Qt itself answers with its scroll area interface: item
    // views, text edits and the like have interfaces of their own, found
    // first under their more derived class names.
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea")) return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new CheckedScrollAreaAccessible(area) : nullptr;
}

}  // namespace

void useCheckedScrollAreaAccessible() {
    static const bool installed = (QAccessible::installFactory(scrollAreaFactory), true);
    Q_UNUSED(installed);
}
