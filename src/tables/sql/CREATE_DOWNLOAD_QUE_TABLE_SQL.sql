CREATE TABLE IF NOT EXISTS varndownloadQue (id int PRIMARY KEY AUTOINCREMENT, queue_name String NOT NULL, queue_count String NOT NULL, queue_url Object NOT NULL, queue_success Boolean NOT NULL, queue_date String NOT NULL);
CREATE TABLE IF NOT EXISTS varnQueueMarks (queue_id INTEGER NOT NULL, position INTEGER NOT NULL, url TEXT NOT NULL, PRIMARY KEY (queue_id, position));
CREATE TRIGGER IF NOT EXISTS varnQueueMarksOnWrite AFTER UPDATE ON varndownloadQue BEGIN DELETE FROM varnQueueMarks WHERE queue_id = OLD.id; END;
CREATE TRIGGER IF NOT EXISTS varnQueueMarksOnInsert AFTER INSERT ON varndownloadQue BEGIN DELETE FROM varnQueueMarks WHERE queue_id = NEW.id; END;
CREATE TRIGGER IF NOT EXISTS varnQueueMarksOnDelete AFTER DELETE ON varndownloadQue BEGIN DELETE FROM varnQueueMarks WHERE queue_id = OLD.id; END;
