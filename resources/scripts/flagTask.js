// Brevant: flags or unflags one task. argv: [task id, "true" | "false"]
// Throws when the task is missing or the flag did not change.

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    if (argv.length < 2) fail('Missing arguments');
    var text = String(argv[1]);
    if (text !== 'true' && text !== 'false') fail('Invalid flag argument');
    var flagged = text === 'true';
    var task = findTaskById(openDocument().doc, String(argv[0]));
    task.flagged = flagged;
    if (task.flagged() !== flagged) fail('Flag change was not applied');
    return JSON.stringify(getTaskData(task));
}
