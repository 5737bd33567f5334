// Brevant: the projects a new task may be filed under (active and on-hold
// projects). No arguments. Answers [{"id","name","folderID"?}].

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    var doc = Application('OmniFocus').defaultDocument;
    var projects = doc.flattenedProjects();
    var result = [];
    for (var i = 0; i < projects.length; i++) {
        var p = projects[i];
        var status = p.status();
        if (status === 'done status' || status === 'dropped status') continue;
        var info = { id: p.id(), name: p.name() };
        var folder = p.folder();
        if (folder) info.folderID = folder.id();
        result.push(info);
    }
    return JSON.stringify(result);
}

// These scripts run without the shared helpers, so they carry their own copy
// of its error guard: OmniFocus's errors become fixed phrases.
function guarded(body) {
    try {
        return body();
    } catch (e) {
        var number = e && typeof e.errorNumber === 'number' ? e.errorNumber : 0;
        if (number === -1743 || number === -1744) throw new Error('Brevant is not authorized to control OmniFocus');
        if (number === -600 || number === -609) throw new Error('OmniFocus is not running');
        if (number === -1712) throw new Error('OmniFocus did not answer in time (timeout)');
        throw new Error('OmniFocus script failed (' + number + ')');
    }
}
