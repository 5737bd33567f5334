// Brevant: renames one task. argv: [task id, new name]
// Throws when the task is missing or the name did not change.

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    if (argv.length < 2) fail('Missing arguments');
    var name = String(argv[1]);
    if (name.trim().length === 0) fail('Empty name');
    var task = findTaskById(openDocument().doc, String(argv[0]));
    task.name = name;
    if (task.name() !== name) fail('Name change was not applied');
    return JSON.stringify(getTaskData(task));
}
