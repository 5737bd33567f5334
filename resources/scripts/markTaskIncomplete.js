// Brevant: reopens one completed task. argv: [task id]
// Throws when the task is missing or did not end up open.

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    var opened = openDocument();
    var task = findTaskById(opened.doc, String(argv[0]));
    if (task.completed() === true) opened.app.markIncomplete(task);
    if (task.completed() !== false) fail('Reopening was not applied');
    return JSON.stringify(getTaskData(task));
}
