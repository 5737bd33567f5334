#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

Pasteboard& Pasteboard::shared() {
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<QString> Pasteboard::text() const {
    {
        QMutexLocker lock(&m_mutex);
        if (m_testStore) return m_testText;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

void Pasteboard::setText(const QString& text) {
    {
        QMutexLocker lock(&m_mutex);
        if (m_testStore) {
            m_testText = text;
            return;
        }
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text, QClipboard::Clipboard);
}

void Pasteboard::clear() {
    {
        QMutexLocker lock(&m_mutex);
        if (m_testStore) {
            m_testText.reset();
            return;
        }
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Clipboard);
}

void Pasteboard::useTestStore(bool on) {
    QMutexLocker lock(&m_mutex);
    m_testStore = on;
    m_testText.reset();
}

bool Pasteboard::isUsingTestStore() const {
    QMutexLocker lock(&m_mutex);
    return m_testStore;
}
