// Painting one task card with the card delegate, as a board view does for
// every visible row: a plain card, and a card showing every part (note,
// blocked row with reason, project and tag chips, recurring indicator, due
// date, age; it is flagged, so it is tilted and scaled through a layer). The
// layout is cached per task, as in the board; a repaint costs the painting
// alone. Also a card in the middle of a particle burst, and the focus-mode
// blur of one card-sized layer.
#include "BenchMain.h"
#include "BenchView.h"

#include "core/model/OmniFocusTask.h"
#include "core/model/Project.h"
#include "core/model/Tag.h"
#include "support/FakeClock.h"
#include "ui/card/CardEffects.h"
#include "ui/card/CardRoles.h"
#include "ui/card/TaskCardDelegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

namespace {

std::shared_ptr<OmniFocusTask> makeTask(bool full) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto task = std::make_shared<OmniFocusTask>(QStringLiteral("bench-task"), QStringLiteral("Draft the landing page copy"),
                                                full ? OptionalText(QStringLiteral("A note")) : std::nullopt,
                                                std::nullopt, std::nullopt, now.addDays(-3), now, false, nullptr,
                                                nullptr, false, false, std::nullopt, std::nullopt, std::nullopt);
    if (full) {
        task->setProject(std::make_shared<Project>(QStringLiteral("p1"), QStringLiteral("Website relaunch"), std::nullopt));
        task->setTag(std::make_shared<Tag>(QStringLiteral("t1"), QStringLiteral("Writing")));
        task->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
        task->setDueDate(now.addSecs(3600));
        task->setIsBlocked(true);
        task->setBlockReason(QStringLiteral("Waiting for the review"));
        task->setIsFlagged(true);
    }
    return task;
}

void BM_PaintCard(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    TaskCardDelegate delegate;
    QStandardItemModel model;
    const WorkItemPtr task = makeTask(full);
    auto* item = new QStandardItem(task->name());
    item->setData(QVariant::fromValue(task), CardRoles::task);
    model.appendRow(item);
    const QModelIndex index = model.index(0, 0);

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 320, 0);
    option.palette = QApplication::palette();
    option.rect.setHeight(delegate.sizeHint(option, index).height());
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);  // warm the layout and symbol caches
    for (auto _ : state) {
        delegate.paint(&painter, option, index);
        benchmark::ClobberMemory();
    }
    state.SetLabel(full ? "every part" : "plain");
}
BENCHMARK(BM_PaintCard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PaintBurstingCard(benchmark::State& state) {
    FakeClock clock(QDateTime::currentDateTimeUtc());
    clock.install();
    TaskCardDelegate delegate;
    QStandardItemModel model;
    const WorkItemPtr task = makeTask(false);
    auto* item = new QStandardItem(task->name());
    item->setData(QVariant::fromValue(task), CardRoles::task);
    model.appendRow(item);
    const QModelIndex index = model.index(0, 0);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 320, 0);
    option.palette = QApplication::palette();
    option.rect.setHeight(delegate.sizeHint(option, index).height());
    QImage image(option.rect.size() + QSize(0, 120), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(0, 60);
    delegate.animator()->play(task->id(), CompletionAnimationType::particleBurst);
    clock.advance(300);  // mid-flight: 200 dots over a tinted card
    delegate.paint(&painter, option, index);
    for (auto _ : state) {
        delegate.paint(&painter, option, index);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintBurstingCard)->Unit(benchmark::kMicrosecond);

void BM_FocusModeBlur(benchmark::State& state) {
    QImage layer(QSize(360, 120), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::white);
    for (auto _ : state) {
        QImage out = CardEffects::blurred(layer, CardEffects::focusBlurRadius);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_FocusModeBlur)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
