// Brevant: the open tasks for the board, and those completed within the
// retrieval window. argv: [retrieval days ("3.0"), excluded folder ids (JSON array)]
// Answers {"tasks": [...], "_metadata": {...}}; the bridge puts jxaHelpers.js
// in front (it calls getTaskData()).

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    var t0 = Date.now();
    var steps = {};
    var skipped = {
        earlyFiltered: 0, inbox: 0, oldCompleted: 0, deferred: 0, dropped: 0, selfProject: 0,
        inactiveProject: 0, notNextInSequential: 0, effectivelyDeferred: 0, excludedFolder: 0
    };

    var retrievalDays = parseNumberArgument(argv[0], 3);
    if (retrievalDays < 0) retrievalDays = 0;
    var excludedList = parseStringArray(argv[1]);
    var excluded = {};
    for (var i = 0; i < excludedList.length; i++) excluded[excludedList[i]] = true;
    var now = new Date();
    var windowStart = now.getTime() - retrievalDays * DAY_MS;
    steps.init = Date.now() - t0;

    var t = Date.now();
    var opened = openDocument();
    var doc = opened.doc;
    steps.getDocument = Date.now() - t;

    t = Date.now();
    var all = doc.flattenedTasks();
    steps.getFlattenedTasks = Date.now() - t;

    // Cheap first pass over bulk properties: tasks completed well before the
    // window (a day of slack; the exact test follows) never reach the full pass.
    t = Date.now();
    var completedFlags = doc.flattenedTasks.completed();
    var completionDates = doc.flattenedTasks.completionDate();
    var candidates = [];
    for (i = 0; i < all.length; i++) {
        var done = completedFlags[i] === true;
        var when = completionDates[i] ? new Date(completionDates[i]).getTime() : null;
        if (done && when !== null && when < windowStart - DAY_MS) {
            skipped.earlyFiltered++;
            continue;
        }
        candidates.push(all[i]);
    }
    steps.earlyFiltering = Date.now() - t;

    t = Date.now();
    var projects = doc.flattenedProjects();
    var projectIDs = {};
    for (i = 0; i < projects.length; i++) projectIDs[projects[i].id()] = true;
    var parents = folderParents(doc);
    steps.bulkFetchProperties = Date.now() - t;

    t = Date.now();
    var tasks = [];
    for (i = 0; i < candidates.length; i++) {
        var task = candidates[i];
        var reason = skipReason(task, now, windowStart, projectIDs, parents, excluded);
        if (reason) {
            skipped[reason]++;
            continue;
        }
        tasks.push(getTaskData(task));
    }
    steps.filterAndProcess = Date.now() - t;
    steps.total = Date.now() - t0;

    return JSON.stringify({
        tasks: tasks,
        _metadata: {
            start: t0,
            totalTaskCount: all.length,
            returnedTaskCount: tasks.length,
            earlyFilteredCount: candidates.length,
            earlySkippedCount: skipped.earlyFiltered,
            steps: steps,
            skippedCounts: skipped
        }
    });
}

// Why a task stays off the board, or null when it belongs there. Each task
// is counted once, under the first reason that holds.
function skipReason(task, now, windowStart, projectIDs, parents, excluded) {
    if (task.inInbox()) return 'inbox';
    var completed = task.completed() === true;
    if (completed) {
        var completedAt = task.completionDate();
        if (!completedAt || new Date(completedAt).getTime() < windowStart) return 'oldCompleted';
    }
    if (task.dropped() === true) return 'dropped';
    if (projectIDs[task.id()]) return 'selfProject';

    var project = task.containingProject();
    if (project) {
        if (project.status() !== 'active status') return 'inactiveProject';
        var folder = project.folder();
        if (folder && inExcludedFolder(folder.id(), parents, excluded)) return 'excludedFolder';
    }
    if (completed) return null;

    var deferDate = task.deferDate();
    if (deferDate && new Date(deferDate).getTime() > now.getTime()) return 'deferred';
    if (deferredThroughContainer(task, project, now)) return 'effectivelyDeferred';
    if (!isNextInSequence(task)) return 'notNextInSequential';
    return null;
}

function deferredThroughContainer(task, project, now) {
    var seen = {};
    var parent = task.parentTask();
    while (parent && !seen[parent.id()]) {
        seen[parent.id()] = true;
        var d = parent.deferDate();
        if (d && new Date(d).getTime() > now.getTime()) return true;
        parent = parent.parentTask();
    }
    if (project) {
        var pd = project.deferDate();
        if (pd && new Date(pd).getTime() > now.getTime()) return true;
    }
    return false;
}

// In a sequential container only the first open child is available.
function isNextInSequence(task) {
    var parent = task.parentTask();
    if (!parent || parent.sequential() !== true) return true;
    var siblings = parent.tasks();
    for (var i = 0; i < siblings.length; i++) {
        if (siblings[i].completed() === true || siblings[i].dropped() === true) continue;
        return siblings[i].id() === task.id();
    }
    return true;
}
