// Brevant: every folder with its parent, parents before their children.
// No arguments. Answers [{"id","name","parentID"?}].

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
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
