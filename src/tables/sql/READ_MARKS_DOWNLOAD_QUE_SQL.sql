SELECT queue_id, position, url FROM varnQueueMarks
