// Brevant: tasks completed within the last days, for the analysis of
// completed work. argv: [look-back days ("20"), excluded folder ids (JSON array)]
// Answers a bare JSON array of task records (getTaskData() of jxaHelpers.js).

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    var lookbackDays = parseNumberArgument(argv[0], 0);
    if (lookbackDays < 0) lookbackDays = 0;
    var excludedList = parseStringArray(argv[1]);
    var excluded = {};
    for (var i = 0; i < excludedList.length; i++) excluded[excludedList[i]] = true;
    var since = Date.now() - lookbackDays * DAY_MS;

    var doc = openDocument().doc;
    var parents = folderParents(doc);
    var all = doc.flattenedTasks();
    var completedFlags = doc.flattenedTasks.completed();
    var completionDates = doc.flattenedTasks.completionDate();
    var tasks = [];
    for (i = 0; i < all.length; i++) {
        if (completedFlags[i] !== true || !completionDates[i]) continue;
        if (new Date(completionDates[i]).getTime() < since) continue;
        var task = all[i];
        var project = task.containingProject();
        if (project) {
            var folder = project.folder();
            if (folder && inExcludedFolder(folder.id(), parents, excluded)) continue;
        }
        tasks.push(getTaskData(task));
    }
    return JSON.stringify(tasks);
}
