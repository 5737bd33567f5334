// Brevant: the tags a new task may carry (every tag that is not dropped).
// No arguments. Answers [{"id","name"}].

function run(argv) {
    var doc = Application('OmniFocus').defaultDocument;
    var tags = doc.flattenedTags();
    var result = [];
    for (var i = 0; i < tags.length; i++) {
        var status = tags[i].status ? tags[i].status() : 'active';
        if (status === 'dropped') continue;
        result.push({ id: tags[i].id(), name: tags[i].name() });
    }
    return JSON.stringify(result);
}
