// Brevant: the projects a new task may be filed under (active and on-hold
// projects). No arguments. Answers [{"id","name","folderID"?}].

function run(argv) {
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
