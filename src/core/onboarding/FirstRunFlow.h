#pragma once

#include "core/sources/TaskManagerProtocol.h"
#include "core/services/Loggable.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>

class FirstRunViewModel;

// The steps of the first-run guide: welcome (0) → task sources (1) →
// customisation (2) → finished. Continuing from the sources saves the
// choice; finishing without skipping saves it again, marks the first run
// done, closes the guide and then loads the tasks once. Skipping marks the
// first run done and closes without saving.
class FirstRunFlow : public QObject, public Loggable<FirstRunFlow> {
    Q_OBJECT
public:
    enum Screen : int { welcome = 0, taskSources = 1, customization = 2 };
    using Fetch = std::function<QFuture<WorkItemList>()>;

    // `fetch` is the first load after the guide (the shared repository's by default).
    explicit FirstRunFlow(Fetch fetch = {}, QObject* parent = nullptr);
    ~FirstRunFlow() override;

    const std::shared_ptr<FirstRunViewModel>& viewModel() const { return m_viewModel; }
    int currentScreen() const { return m_screen; }
    bool isFinished() const { return m_finished; }

    void continueFromWelcome();
    void continueFromTaskSources();
    void skip();
    void completeOnboarding(bool skipSetup);

signals:
    void currentScreenChanged(int screen);
    // The guide is done: the presenter closes it.
    void finished();

private:
    void setScreen(int screen);

    Fetch m_fetch;
    std::shared_ptr<FirstRunViewModel> m_viewModel;
    int m_screen = welcome;
    bool m_finished = false;
};
