// Brevant: every folder with its parent, parents before their children.
// No arguments. Answers [{"id","name","parentID"?}].

function run(argv) {
    var doc = Application('OmniFocus').defaultDocument;
    var result = [];
    var seen = {};
    function walk(folders, parentID) {
        for (var i = 0; i < folders.length; i++) {
            var id = folders[i].id();
            if (seen[id]) continue;
            seen[id] = true;
            var info = { id: id, name: folders[i].name() };
            if (parentID !== null) info.parentID = parentID;
            result.push(info);
            walk(folders[i].folders(), id);
        }
    }
    walk(doc.folders(), null);
    return JSON.stringify(result);
}
