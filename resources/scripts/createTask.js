// Brevant: creates one task. argv: [one JSON object with "name", "project",
// "tags" and optionally "note", "dueDate", "deferDate"]
// Answers {"success": bool, "taskID": text, "message": text}, plus the new
// task's record under "task" (getTaskData() of jxaHelpers.js). A project that
// does not exist is a failure reply; a tag that does not exist is created.

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    var request = parseJsonArgument(argv[0], 'object');
    if (typeof request.name !== 'string' || request.name.trim().length === 0) {
        return JSON.stringify({ success: false, taskID: '', message: 'Task name is required' });
    }
    var projectName = typeof request.project === 'string' ? request.project : '';
    var tagNames = Array.isArray(request.tags) ? request.tags.filter(function (t) { return typeof t === 'string'; }) : [];

    var opened = openDocument();
    var app = opened.app;
    var doc = opened.doc;

    var project = null;
    if (projectName.length > 0) {
        var matches = doc.flattenedProjects.whose({ name: projectName })();
        if (matches.length === 0) return JSON.stringify({ success: false, taskID: '', message: 'Project not found' });
        project = matches[0];
    }

    var properties = { name: request.name };
    if (typeof request.note === 'string' && request.note.length > 0) properties.note = request.note;
    var due = dateArgument(request.dueDate);
    if (due) properties.dueDate = due;
    var defer = dateArgument(request.deferDate);
    if (defer) properties.deferDate = defer;

    var task = app.Task(properties);
    if (project) project.tasks.push(task);
    else doc.inboxTasks.push(task);

    for (var i = 0; i < tagNames.length; i++) {
        var found = doc.flattenedTags.whose({ name: tagNames[i] })();
        var tag = found.length > 0 ? found[0] : null;
        if (!tag) {
            tag = app.Tag({ name: tagNames[i] });
            doc.tags.push(tag);
        }
        app.add(tag, { to: task.tags });
    }

    var id = task.id();
    if (!id || task.name() !== request.name) fail('Task creation was not applied');
    return JSON.stringify({ success: true, taskID: id, message: 'Task created', task: getTaskData(task) });
}

function dateArgument(value) {
    if (typeof value !== 'string' || value.length === 0) return null;
    var d = new Date(value);
    if (isNaN(d.getTime())) fail('Invalid date argument');
    return d;
}
