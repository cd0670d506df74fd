INSERT OR REPLACE INTO varnQueueMarks (queue_id, position, url) SELECT :queue_id, :position, :url WHERE EXISTS (SELECT 1 FROM varndownloadQue WHERE id = :queue_id)
