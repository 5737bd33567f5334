// Brevant: completes one task. argv: [task id]
// Throws when the task is missing or did not end up completed.

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    var opened = openDocument();
    var task = findTaskById(opened.doc, String(argv[0]));
    if (task.completed() !== true) opened.app.markComplete(task);
    if (task.completed() !== true) fail('Completion was not applied');
    return JSON.stringify(getTaskData(task));
}
