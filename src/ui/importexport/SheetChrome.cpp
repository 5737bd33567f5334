#include "ui/importexport/SheetChrome.h"

#include "platform/IconMap.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace sheetchrome {

QHBoxLayout* headerRow(QDialog* dialog, const QString& title, QToolButton** closeButton) {
    auto* row = new QHBoxLayout;
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    heading->setFont(font);
    heading->setAccessibleName(title);
    row->addWidget(heading);
    row->addStretch(1);
    auto* close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(IconMap::shared().icon(QStringLiteral("xmark.circle.fill"),
                                          dialog->palette().color(QPalette::PlaceholderText)));
    close->setIconSize(QSize(20, 20));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    if (closeButton) *closeButton = close;
    return row;
}

QLabel* caption(const QString& text, QWidget* parent, bool small) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    label->setPalette(pal);
    if (small) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    return label;
}

}  // namespace sheetchrome
